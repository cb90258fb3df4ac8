// The browser game in Debian's Chromium (headless, WebGL from SwiftShader),
// driven the way a player drives it: clicks and keys on the canvas, the save
// buttons beside it; checked through the console log, the canvas's pixels,
// the save kept in IndexedDB and the downloads read by the Linux game's
// decoder. Positions are on a 1280 x 800 screen, where a new world's figure
// lands at (30, 400), the ground (row 121) is drawn at y 420..429 and the
// camera is still held at the world's left edge, so column c is x 10c..10c+9.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const web = require('./lib.js');

const { COLOURS: C, BLOCK } = web;
const W = 1280;
const H = 800;
const TEST_S = 600;

const NEW_WORLD = web.newWorldProbes(W, H);
const { positionLine, countLines } = web.hudLines(H);

const skip = web.siteReady() ? false : `no browser build in ${web.SITE}`;

describe('the page in Chromium', { skip, timeout: 3600 * 1000 }, () => {
  let browser;
  let server;
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'brimdell-downloads-'));

  before(async () => {
    browser = await web.launchChromium();
    server = await web.serve();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    fs.rmSync(downloads, { recursive: true, force: true });
  });

  test('a page that cannot run the game says why instead of showing a blank canvas', { timeout: TEST_S * 1000 }, async () => {
    const cases = [
      { name: 'served without the isolation headers', isolation: false, site: web.SITE, says: /Cross-Origin-Opener-Policy/ },
      { name: 'the game script missing', isolation: true, site: web.siteWithout('brimdell.js'), says: /failed to load/ },
      { name: 'a browser without WebGL', isolation: true, site: web.SITE, says: /no WebGL/, args: ['--disable-3d-apis'] },
    ];
    for (const { name, isolation, site, says, args } of cases) {
      const bare = await web.serve(site, { isolation });
      const own = args ? await web.launchChromium(args) : null;
      const page = await web.newGamePage(own || browser);
      try {
        await page.goto(bare.url);
        const status = await web.waitFor(`the sentence (${name})`, () => page.evaluate(() => {
          const p = document.getElementById('status');
          return p.hidden ? '' : p.textContent;
        }));
        assert.match(status, says, name);
        assert.equal(await page.evaluate(() => document.getElementById('canvas').hidden), true, `${name}: canvas still shown`);
      } finally {
        await page.context().close();
        if (own) await own.close();
        await bare.stop();
        if (site !== web.SITE) fs.rmSync(site, { recursive: true, force: true });
      }
    }
  });

  test('start-up prints the desktop lines and the menu opens each screen size', { timeout: TEST_S * 2 * 1000 }, async () => {
    const sizes = [
      { clicks: [], w: 1440, h: 900 },
      { clicks: ['1280x768'], w: 1280, h: 800 },
      { clicks: ['1680x1050'], w: 1680, h: 1050 },
      // Fullscreen fills the browser's view from its corner; the last size clicked counts.
      { clicks: ['Fullscreen'], w: 1800, h: 1000, atCorner: true },
      { clicks: ['Fullscreen', '1680x1050'], w: 1680, h: 1050 },
    ];
    for (const [i, { clicks, w, h, atCorner }] of sizes.entries()) {
      const page = await web.newGamePage(browser);
      try {
        await web.openMenu(page, server.url);
        if (i === 0) {
          assert.equal(await page.title(), 'Brimdell 0.69 - Quorple');
          const shot = await web.grabCanvas(page);
          assert.deepEqual(web.wrongPixels(shot, [
            ['"1280x768" button', 50, 50, C.grey],
            ['"Fullscreen" button', 579, 89, C.grey],
            ['"Load World" button', 419, 199, C.grey],
            ['black between buttons', 150, 70, C.black],
          ]), []);
        }
        await web.startWorld(page, { sizes: clicks, w, h });
        if (atCorner) {
          const box = await web.canvasBox(page);
          assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, w, h]);
        }
        const lines = await web.logLines(page);
        assert.equal(web.firstOutOfOrder(lines, web.START_UP_LINES), '', lines.join('\n'));
        assert.equal(lines[0], web.START_UP_LINES[0]);
      } finally {
        await page.context().close();
      }
    }
  });

  test('a new world shows sky, grass, the figure and the HUD, and the arrow keys walk without scrolling the page', { timeout: TEST_S * 1000 }, async () => {
    const page = await web.newGamePage(browser);
    try {
      await web.openMenu(page, server.url);
      await web.startWorld(page);
      const first = await web.waitForPixels(page, "a new world's first picture", NEW_WORLD);
      // The game is drawn by a worker the canvas was handed to: the page
      // itself can take no context on it any more.
      const handed = await page.evaluate(() => {
        try {
          document.getElementById('canvas').getContext('2d');
          return false;
        } catch (error) {
          return error.name === 'InvalidStateError';
        }
      });
      assert.ok(handed, 'the canvas was not handed to a worker');
      // The canvas takes the keys after a click on it (here into the sky, which digs nothing).
      await web.clickCanvas(page, 600, 100);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
      await page.evaluate(() => window.scrollTo(0, 0));
      const walked = await web.holdKeyUntil(page, 'ArrowRight', 'the figure to walk right', async () => {
        const shot = await web.grabCanvas(page);
        return web.figureX(shot, H - 50) >= 80 ? shot : null;
      });
      assert.notEqual(positionLine(walked), positionLine(first), 'the HUD still shows the first position');
      for (const key of ['ArrowDown', 'Space', 'ArrowUp']) await page.keyboard.press(key);
      const scroll = await page.evaluate(() => ({ y: scrollY, long: document.documentElement.scrollHeight > innerHeight }));
      assert.ok(scroll.long, 'the page is too short to show scrolling');
      assert.equal(scroll.y, 0, 'the keys scrolled the page');
    } finally {
      await page.context().close();
    }
  });

  test('where the canvas cannot go to a worker, the game draws the menu\'s way, and the menu and a new world look the same', { timeout: TEST_S * 2 * 1000 }, async () => {
    // What the browser lacks, and the context the page's canvas then shows the frames by.
    const BROWSERS = [
      { lacks: 'transferControlToOffscreen', context: 'bitmaprenderer', hide: () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; } },
      { lacks: 'OffscreenCanvas', context: 'webgl', hide: () => { delete window.OffscreenCanvas; } },
    ];
    for (const browserLacking of BROWSERS) {
      const page = await web.newGamePage(browser);
      try {
        await page.addInitScript(browserLacking.hide);
        await web.openMenu(page, server.url);
        await web.startWorld(page);
        await web.waitForPixels(page, "a new world's first picture", NEW_WORLD);
        const shown = await page.evaluate((context) => ({
          context: document.getElementById('canvas').getContext(context) !== null,
          frames: Module.framesShown,
        }), browserLacking.context);
        assert.ok(shown.context, `without ${browserLacking.lacks}: the canvas has no ${browserLacking.context} context`);
        assert.ok(shown.frames > 0, `without ${browserLacking.lacks}: no frame was counted`);
      } finally {
        await page.context().close();
      }
    }
  });

  test('digging, placing, Save, the download read by the Linux game, and Load World after a reload', { timeout: TEST_S * 2 * 1000 }, async () => {
    const page = await web.newGamePage(browser);
    try {
      await web.openMenu(page, server.url);
      await web.startWorld(page);
      let shot = await web.waitForPixels(page, "a new world's first picture", NEW_WORLD);
      const counts = countLines(shot);
      // Three Grass blocks of row 121 right of the figure, then whatever the
      // ground holds under the first (Dirt, Grass, Stone or Gold: the picture says).
      const KINDS = { dirt: C.dirt, grass: C.grass, stone: C.stone, gold: C.gold };
      const below = Object.keys(KINDS).find((kind) => web.sameColour(shot.at(55, 435), KINDS[kind]));
      assert.ok(below, `no block under the ground at (55, 435): ${shot.at(55, 435)}`);
      const expected = { dirt: 0, grass: 3 - 1, stone: 0, gold: 0 };
      expected[below] += 1;
      for (const [x, y] of [[55, 425], [65, 425], [75, 425], [55, 435]]) {
        await web.clickCanvas(page, x, y);
        shot = await web.waitForPixels(page, `the block at (${x}, ${y}) dug`, [['dug', x, y, C.black]]);
      }
      assert.notEqual(countLines(shot), counts, 'the counts did not change');
      // Grass selected with key 2, then placed with the right button into the sky over the hole.
      await page.keyboard.press('Digit2');
      await web.waitForPixels(page, 'the marker beside Grass', [['Grass marker', 238, H - 38, C.grass]]);
      await web.clickCanvas(page, 55, 415, 'right');
      shot = await web.waitForPixels(page, 'the Grass placed', [['placed', 55, 415, C.grass]]);
      const before = countLines(shot);

      await web.actAndWaitForLine(page, 'Saved the world!', () => web.clickCanvas(page, W - 80, H - 10));
      const stored = await web.waitFor('the save in IndexedDB', async () => {
        const save = await web.storedSave(page);
        return save && save.size === web.SAVE_BYTES ? save : null;
      });

      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-download')]);
      const file = path.join(downloads, 'download.wld');
      await download.saveAs(file);
      const cells = [[5, 121], [6, 121], [7, 121], [5, 122], [5, 120], [8, 121]];
      const linux = web.readWithLinux(file, cells);
      assert.deepEqual(
        { fault: linux.fault, trailing: linux.trailing, selected: linux.selected, x: linux.x, screen: [linux.screen_w, linux.screen_h] },
        { fault: 0, trailing: false, selected: 2, x: 30, screen: [W, H] });
      assert.deepEqual({ dirt: linux.dirt, grass: linux.grass, stone: linux.stone, gold: linux.gold }, expected);
      assert.deepEqual(linux.cells, {
        '5,121': BLOCK.UNDERGROUND, '6,121': BLOCK.UNDERGROUND, '7,121': BLOCK.UNDERGROUND,
        '5,122': BLOCK.UNDERGROUND, '5,120': BLOCK.GRASS, '8,121': BLOCK.GRASS,
      });

      await page.reload({ timeout: web.START_S * 1000 });
      await web.openMenu(page, null);
      assert.deepEqual(await web.storedSave(page), stored, 'the save changed over the reload');
      await web.startWorld(page, { load: true });
      await web.waitForLine(page, 'Loaded the world!');
      shot = await web.waitForPixels(page, 'the saved blocks back', [
        ['hole', 55, 425, C.black], ['hole', 75, 425, C.black], ['hole below', 55, 435, C.black],
        ['placed Grass', 55, 415, C.grass], ['ground beside', 85, 425, C.grass],
        ['Grass marker', 238, H - 38, C.grass], ["figure's top left", 30, 400, C.teal],
      ]);
      assert.equal(countLines(shot), before, 'the counts differ from the ones saved');
      assert.equal(await web.logLines(page).then((l) => l.includes('Generating a New World')), false);
    } finally {
      await page.context().close();
    }
  });

  test('a save from the Linux game opens in the page and loads; a damaged file is refused and the save kept', { skip: web.saveToolReady() ? false : 'no web_save_tool built', timeout: TEST_S * 1000 }, async () => {
    const linuxSave = path.join(downloads, 'linux.wld');
    web.writeLinuxSave(linuxSave);
    const damaged = path.join(downloads, 'damaged.wld');
    fs.writeFileSync(damaged, fs.readFileSync(linuxSave).subarray(0, 100000));
    const openFile = async (page, file) => {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#save-open')]);
      await chooser.setFiles(file);
    };
    // The Linux world: high in the sky, where no enemy comes, a Stone at
    // column 10, row 90 and a Gold at column 30, row 95; 9 Gold selected.
    const linuxSky = [
      ['Stone', 105, 115, C.stone], ['Gold', 305, 165, C.gold], ['sky', 205, 115, C.sky],
      ['Gold marker', 238, H - 18, C.gold],
    ];
    const page = await web.newGamePage(browser);
    try {
      await web.openMenu(page, server.url);
      await web.startWorld(page);
      await web.waitForPixels(page, "a new world's first picture", NEW_WORLD);

      await openFile(page, linuxSave);
      const opened = await web.waitFor('the Linux save in IndexedDB', async () => {
        const save = await web.storedSave(page);
        return save && save.size === web.SAVE_BYTES ? save : null;
      });
      await web.actAndWaitForLine(page, 'Loaded the world!', () => web.clickCanvas(page, W - 20, H - 10));
      let shot = await web.waitForPixels(page, 'the Linux world', [...linuxSky, ['Gold ground', 55, 425, C.gold], ['Gold ground', 75, 425, C.gold]]);
      const counts = countLines(shot);

      // Dig one Gold (the count goes up), then offer a damaged file: it must
      // not become the save, so a Load brings the count back.
      await web.clickCanvas(page, 55, 425);
      shot = await web.waitForPixels(page, 'the Gold dug', [['dug', 55, 425, C.black]]);
      assert.notEqual(countLines(shot), counts, 'the Gold count did not change');
      const statusBefore = await page.textContent('#save-status');
      await openFile(page, damaged);
      await web.waitFor('the page to say it refused the file', async () => {
        const now = await page.textContent('#save-status');
        return now !== statusBefore && now.trim() !== '' ? now : null;
      });
      assert.deepEqual(await web.storedSave(page), opened, 'the damaged file replaced the save');
      await web.actAndWaitForLine(page, 'Loaded the world!', () => web.clickCanvas(page, W - 20, H - 10));
      shot = await web.waitForPixels(page, 'the Linux world again', linuxSky);
      assert.equal(countLines(shot), counts, 'the counts are not the saved ones');
    } finally {
      await page.context().close();
    }
  });
});
