// Measures the browser game in headless Chromium; see bench/web/run.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const web = require('../../tests/web/lib.js');

const W = 1280;
const H = 800;
const PLAY_S = 10;

// Frames per second and the 99th-percentile gap (ms) of the frame times
// (performance.now()) that fall between `from` and `to`.
function frameFigures(times, from, to) {
  const inside = times.filter((t) => t >= from && t <= to);
  const gaps = [];
  for (let i = 1; i < inside.length; ++i) gaps.push(inside[i] - inside[i - 1]);
  gaps.sort((a, b) => a - b);
  const p99 = gaps.length ? gaps[Math.min(gaps.length - 1, Math.ceil(gaps.length * 0.99) - 1)] : NaN;
  const fps = inside.length > 1 ? ((inside.length - 1) * 1000) / (inside[inside.length - 1] - inside[0]) : 0;
  return { fps, p99, frames: inside.length };
}

// Lets the page run for PLAY_S seconds (pressing Up now and then when
// `jump`) and returns the frame figures of that time, read from `framesOf`.
async function measureFrames(page, framesOf, jump) {
  const from = await page.evaluate(() => performance.now());
  const end = Date.now() + PLAY_S * 1000;
  while (Date.now() < end) {
    await web.sleep(2000);
    if (jump) await page.keyboard.press('ArrowUp');
  }
  const { to, times } = await page.evaluate((name) => ({ to: performance.now(), times: window[name].times }), framesOf);
  return frameFigures(times, from, to);
}

function print(name, value) {
  process.stdout.write(`${name}: ${value}\n`);
}

async function main() {
  const site = path.resolve(process.argv[2] || web.SITE);
  if (!fs.existsSync(path.join(site, 'brimdell.js'))) {
    throw new Error(`no browser build in ${site} (scripts/package-web makes it)`);
  }
  // The site with the floor page beside it, so both come from one server.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimdell-bench-'));
  for (const name of fs.readdirSync(site)) fs.symlinkSync(path.join(site, name), path.join(dir, name));
  fs.copyFileSync(path.join(__dirname, 'floor.html'), path.join(dir, 'floor.html'));
  const server = await web.serve(dir);
  const browser = await web.launchChromium();
  try {
    const page = await web.newGamePage(browser);
    await page.goto(server.url, { timeout: web.START_S * 1000 });
    const renderer = await page.evaluate(() => {
      const gl = document.createElement('canvas').getContext('webgl2');
      const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'unknown';
    });
    print('WebGL', renderer.replace(/:/g, ' '));
    // performance.now() counts from the navigation's start.
    const firstFrame = await web.waitFor('the menu\'s first frame', () => page.evaluate(() =>
      (window.brimdellFrames.times.length ? window.brimdellFrames.times[0] : 0)), web.START_S);
    print("menu's first frame after navigation (s)", (firstFrame / 1000).toFixed(2));

    await web.openMenu(page, null);
    await web.startWorld(page, { w: W, h: H });
    await web.waitForPixels(page, "the new world's first picture", web.newWorldProbes(W, H));
    await web.clickCanvas(page, 600, 100);
    await page.keyboard.down('ArrowRight');
    const play = await measureFrames(page, 'brimdellFrames', true);
    await page.keyboard.up('ArrowRight');
    print(`play frames per second (${W} x ${H}, ${PLAY_S} s walking)`, play.fps.toFixed(1));
    print('play 99th-percentile frame gap (ms)', play.p99.toFixed(1));

    // From the button's press to the line, both timed on the page.
    await page.evaluate(() => {
      window.benchSave = { click: 0, saved: 0 };
      document.getElementById('canvas').addEventListener('mousedown', () => {
        if (!window.benchSave.click) window.benchSave.click = performance.now();
      }, { capture: true });
      const log = document.getElementById('log');
      new MutationObserver(() => {
        if (!window.benchSave.saved && log.textContent.includes('Saved the world!\n')) window.benchSave.saved = performance.now();
      }).observe(log, { childList: true, subtree: true, characterData: true });
    });
    await web.clickCanvas(page, W - 80, H - 10);
    const save = await web.waitFor('"Saved the world!"', () => page.evaluate(() =>
      (window.benchSave.saved ? window.benchSave : null)), web.START_S);
    print('Save click to "Saved the world!" (s)', ((save.saved - save.click) / 1000).toFixed(2));
    await page.context().close();

    for (const [where, query] of [['the page', ''], ['a worker', '?worker']]) {
      const floor = await web.newGamePage(browser);
      await floor.goto(`${server.url}floor.html${query}`);
      await web.waitFor('the floor page\'s frames', () => floor.evaluate(() => window.floorFrames.count > 10));
      const bare = await measureFrames(floor, 'floorFrames', false);
      print(`floor frames per second (bare WebGL clear, ${W} x ${H}, drawn by ${where})`, bare.fps.toFixed(1));
      print(`floor 99th-percentile frame gap (ms), drawn by ${where}`, bare.p99.toFixed(1));
      await floor.context().close();
    }
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  process.stderr.write(`bench/web: ${error.stack || error}\n`);
  process.exit(1);
});
