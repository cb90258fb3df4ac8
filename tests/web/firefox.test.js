// The short path in Debian's Firefox, driven through WebDriver BiDi: the menu,
// a new world, a walk, Save, a reload and Load World bringing the figure back
// where it was saved. Headless Firefox finds Mesa's software WebGL only
// through the X server named by DISPLAY (tests/web/run gives it an Xvfb);
// a window on that server is tried next. When neither gives WebGL and shared
// memory, the test says what Firefox reported and is skipped.
'use strict';
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const web = require('./lib.js');

const W = 1280;
const H = 800;

const skip = !web.siteReady() ? `no browser build in ${web.SITE}`
  : !fs.existsSync(web.FIREFOX) ? `no ${web.FIREFOX}` : false;

async function launchFirefox(headless, profile) {
  const puppeteer = require('puppeteer-core');
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: web.FIREFOX,
    headless,
    userDataDir: profile,
    timeout: web.START_S * 1000,
    protocolTimeout: web.START_S * 1000,
    extraPrefsFirefox: {
      // No GPU here: take whatever GL Mesa offers.
      'webgl.force-enabled': true,
      'webgl.disable-fail-if-major-performance-caveat': true,
      // The network is closed: no updates, telemetry or remote settings.
      'app.update.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.enabled': false,
      'browser.region.network.url': '',
      'services.settings.server': 'http://127.0.0.1:9/',
    },
  });
}

// What the page sees of the browser: cross-origin isolation and WebGL.
async function capabilities(page, url) {
  await page.goto(url, { timeout: web.START_S * 1000 });
  return page.evaluate(() => {
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
    return { crossOriginIsolated: self.crossOriginIsolated, webgl: gl ? gl.getParameter(gl.RENDERER) : null };
  });
}

describe('the page in Firefox', { skip, timeout: 3600 * 1000 }, () => {
  const profiles = [];
  let server;
  after(async () => {
    if (server) await server.stop();
    for (const profile of profiles) fs.rmSync(profile, { recursive: true, force: true });
  });

  test('menu, New World, a walk, Save, a reload and Load World', { timeout: 1200 * 1000 }, async (t) => {
    server = await web.serve();
    // Headless first, then a window when there is an X server.
    const tries = process.env.DISPLAY ? [true, false] : [true];
    let browser = null;
    let page = null;
    const reports = [];
    for (const headless of tries) {
      const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brimdell-firefox-'));
      profiles.push(profile);
      const candidate = await launchFirefox(headless, profile);
      const candidatePage = await candidate.newPage();
      await candidatePage.setViewport({ width: 1800, height: 1000 });
      candidatePage.on('dialog', (dialog) => dialog.accept().catch(() => {}));
      const found = await capabilities(candidatePage, server.url);
      reports.push(`${headless ? 'headless' : 'windowed'}: crossOriginIsolated ${found.crossOriginIsolated}, WebGL ${found.webgl || 'none'}`);
      if (found.crossOriginIsolated && found.webgl) {
        browser = candidate;
        page = candidatePage;
        break;
      }
      await candidate.close();
    }
    if (!browser) {
      t.skip(`Firefox cannot run the game here (${reports.join('; ')})`);
      return;
    }
    t.diagnostic(reports[reports.length - 1]);
    try {
      page.setDefaultTimeout(web.ACTION_S * 1000);
      await web.openMenu(page, server.url);
      await web.startWorld(page);
      const first = await web.waitForPixels(page, "a new world's first picture", web.newWorldProbes(W, H));
      const { positionLine } = web.hudLines(H);

      await web.clickCanvas(page, 600, 100);
      await web.holdKeyUntil(page, 'ArrowRight', 'the figure to walk right', async () => {
        const shot = await web.grabCanvas(page);
        return web.figureX(shot, H - 50) >= 80;
      });
      // Standing still again: two pictures in a row agree.
      const walked = await web.waitFor('the figure to stand still', async () => {
        const a = await web.grabCanvas(page);
        await web.sleep(300);
        const b = await web.grabCanvas(page);
        return positionLine(a) === positionLine(b) ? b : null;
      });
      assert.notEqual(positionLine(walked), positionLine(first), 'the HUD still shows the first position');

      await web.actAndWaitForLine(page, 'Saved the world!', () => web.clickCanvas(page, W - 80, H - 10));
      await web.waitFor('the save in IndexedDB', async () => {
        const save = await web.storedSave(page);
        return save && save.size === web.SAVE_BYTES;
      });

      await page.reload({ timeout: web.START_S * 1000 });
      await web.openMenu(page, null);
      await web.startWorld(page, { load: true });
      await web.waitForLine(page, 'Loaded the world!');
      await web.waitFor('the saved position in the HUD', async () => {
        const shot = await web.grabCanvas(page);
        return positionLine(shot) === positionLine(walked);
      });
    } finally {
      await browser.close();
    }
  });
});
