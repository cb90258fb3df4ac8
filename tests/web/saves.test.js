// Saves in the browser, in Debian's Chromium: what the page promises when a
// save cannot land at once. Another tab writing holds a save back, and the
// tab then asks before it is closed; a full storage refuses a save, which
// the game's own line says. The plain path
// (Save, the download, Load after a reload, a Linux save opened) is in
// chromium.test.js.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const web = require('./lib.js');

const W = 1280;
const H = 800;
const TEST_S = 600;
const SAVE = [W - 80, H - 10];
const NOT_KEPT = 'Could not save the world (No space left on device); the previous save is kept';

const skip = web.siteReady() ? false : `no browser build in ${web.SITE}`;

// A game page in its own context whose questions (leave the page?) are
// answered by the test alone: each `dialog` is kept, then turned down.
async function gamePage(browser) {
  const page = await web.newGamePage(browser);
  page.removeAllListeners('dialog');
  page.questions = [];
  page.on('dialog', (dialog) => {
    page.questions.push(dialog.type());
    dialog.dismiss().catch(() => {});
  });
  await web.openMenu(page, server.url);
  await web.startWorld(page);
  await web.waitForPixels(page, "a new world's first picture", web.newWorldProbes(W, H));
  return page;
}

let server;

describe('saves in Chromium', { skip, timeout: 3600 * 1000 }, () => {
  let browser;

  before(async () => {
    browser = await web.launchChromium();
    server = await web.serve();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });

  test('a save waits while another tab writes, the tab asks before it closes meanwhile, and the save lands whole after', { timeout: TEST_S * 1000 }, async () => {
    const page = await gamePage(browser);
    try {
      // Another tab of the site holds the one-writer lock, as a tab saving would.
      const other = await page.context().newPage();
      await other.goto(server.url + 'README.txt');
      await other.evaluate(() => new Promise((held) => {
        navigator.locks.request('brimdell-save', () => new Promise((release) => {
          window.releaseSave = release;
          held();
        }));
      }));

      await web.clickCanvas(page, ...SAVE);
      await web.waitFor('the save to set out', () => page.evaluate(() => Module.brimdellSaves.savesOnTheirWay() > 0));
      // It cannot land while the other tab writes, so closing asks first.
      await page.close({ runBeforeUnload: true });
      await web.waitFor('the page to ask before it closes', async () => page.questions.includes('beforeunload'));
      assert.equal(page.isClosed(), false, 'the page closed with its save on its way');
      assert.equal((await web.logLines(page)).includes('Saved the world!'), false, 'saved while another tab held the save');
      assert.equal(await web.storedSave(page), null, 'a save was stored while another tab held the save');

      await other.evaluate(() => window.releaseSave());
      await web.waitForLine(page, 'Saved the world!');
      const stored = await web.storedSave(page);
      assert.equal(stored && stored.size, web.SAVE_BYTES);

      // Nothing on its way now: the page closes without a question.
      const asked = page.questions.length;
      await page.close({ runBeforeUnload: true });
      await web.waitFor('the page to close', async () => page.isClosed());
      assert.equal(page.questions.length, asked);
    } finally {
      await page.context().close();
    }
  });

  test('a save the full storage refuses says so and stores nothing; the next one, with room again, lands', { timeout: TEST_S * 1000 }, async () => {
    const page = await gamePage(browser);
    try {
      // Chromium counts what a write adds to the site's storage: the first
      // save adds 9.7 MB, which a quota of 1,000 bytes cannot take.
      const cdp = await page.context().newCDPSession(page);
      const origin = new URL(server.url).origin;
      await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1000 });
      await web.actAndWaitForLine(page, NOT_KEPT, () => web.clickCanvas(page, ...SAVE));
      assert.equal(await web.storedSave(page), null, 'a refused save was stored');
      assert.equal((await web.logLines(page)).includes('Saved the world!'), false);

      await cdp.send('Storage.overrideQuotaForOrigin', { origin });
      await web.actAndWaitForLine(page, 'Saved the world!', () => web.clickCanvas(page, ...SAVE));
      const stored = await web.storedSave(page);
      assert.equal(stored && stored.size, web.SAVE_BYTES);
    } finally {
      await page.context().close();
    }
  });
});
