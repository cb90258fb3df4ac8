// What the browser tests share: the site and its server, Debian's browsers,
// the page's log, pixels of the canvas read from screenshots, the player's
// clicks and keys, the save kept in IndexedDB, and the Linux save tool.
// Everything waits for what the page does, with generous limits, for a busy
// machine.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const assert = require('node:assert/strict');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = process.env.BRIMDELL_WEB_SITE || path.join(ROOT, 'build-web', 'site');
const SAVE_TOOL = process.env.BRIMDELL_SAVE_TOOL || path.join(ROOT, 'build', 'tests', 'web_save_tool');
const CHROMIUM = process.env.BRIMDELL_CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.BRIMDELL_FIREFOX || '/usr/bin/firefox-esr';

// Limits: the page needs seconds to start 30 threads and a save takes several
// more, and other jobs share the two cores.
const START_S = 120;
const ACTION_S = 60;

const SAVE_BYTES = 9677080;

// The start menu's buttons (centres) on the 640 x 240 menu canvas.
const MENU = {
  '1280x768': [90, 70],
  '1440x900': [240, 70],
  '1680x1050': [390, 70],
  Fullscreen: [540, 70],
  'New World': [255, 180],
  'Load World': [375, 180],
};

const COLOURS = {
  sky: [125, 125, 255],
  grass: [0, 255, 0],
  dirt: [160, 100, 25],
  stone: [125, 125, 125],
  gold: [255, 255, 0],
  black: [0, 0, 0],
  grey: [165, 165, 165],
  teal: [0, 125, 125],
  white: [255, 255, 255],
};

// The lines start-up prints for a new world, in order (others may come between).
const START_UP_LINES = [
  'Starting Brimdell 0.69! Please note that this is mainly a debug window.',
  'Initializing System',
  'Loading Font',
  'Initializing Event Sources',
  'Initializing Player',
  'Creating render thread...',
  'Rndr Test: 0',
  'Creating enemy threads...',
  'Loading Blocks',
  'Generating a New World',
  'Threads, report in team!',
];

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
  '--disable-default-apps',
  '--disable-breakpad',
  // No GPU here: WebGL comes from SwiftShader.
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  // A page in the background keeps its timers and frames.
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
];

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it returns a truthy value, which it returns; fails with
// `what` and the last value seen after `seconds`.
async function waitFor(what, probe, seconds = ACTION_S, everyMs = 250) {
  const end = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) throw new Error(`gave up after ${seconds} s waiting for ${what}` + (last === undefined ? '' : ` (last: ${JSON.stringify(last)})`));
    await sleep(everyMs);
  }
}

// Whether the browser build is there; the stage skips without it.
function siteReady() {
  return fs.existsSync(path.join(SITE, 'index.html')) && fs.existsSync(path.join(SITE, 'brimdell.js'));
}

// Starts scripts/serve-web on a free port; resolves to { url, stop() }.
function serve(site = SITE, { isolation = true } = {}) {
  const args = [path.join(ROOT, 'scripts', 'serve-web'), '--port', '0'];
  if (!isolation) args.push('--no-isolation');
  args.push(site);
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let out = '';
    let errors = '';
    child.stderr.on('data', (d) => (errors += d));
    child.stdout.on('data', (d) => {
      out += d;
      const found = out.match(/at (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) {
        resolve({
          url: found[1],
          stop: () => new Promise((done) => {
            if (child.exitCode !== null) return done();
            child.once('exit', () => done());
            child.kill('SIGTERM');
          }),
        });
      }
    });
    child.once('exit', (code) => reject(new Error(`serve-web ended (${code}): ${errors}`)));
  });
}

// A copy of the site made of links to its files, minus `leaveOut`.
function siteWithout(leaveOut) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimdell-site-'));
  for (const name of fs.readdirSync(SITE)) {
    if (name !== leaveOut) fs.symlinkSync(path.join(SITE, name), path.join(dir, name));
  }
  return dir;
}

async function launchChromium(extraArgs = []) {
  const { chromium } = require('playwright-core');
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_ARGS, ...extraArgs], timeout: START_S * 1000 });
}

// A fresh browser context (its own IndexedDB) with one page 1800 x 1000, so
// a 1280 x 800 game fits and the page is long enough to scroll.
async function newGamePage(browser) {
  const context = await browser.newContext({ viewport: { width: 1800, height: 1000 }, acceptDownloads: true });
  const page = await context.newPage();
  page.setDefaultTimeout(ACTION_S * 1000);
  // A player says yes to the page's questions (replace the save? leave?).
  page.on('dialog', (dialog) => dialog.accept().catch(() => {}));
  return page;
}

// ---- The log ----

async function logLines(page) {
  return page.evaluate(() => {
    const text = document.getElementById('log').textContent;
    return text === '' ? [] : text.replace(/\n$/, '').split('\n');
  });
}

// Waits until `count` lines of the log equal `text`.
async function waitForLine(page, text, { count = 1, seconds = ACTION_S } = {}) {
  await waitFor(`${count} × "${text}" in the log`, async () => {
    const lines = await logLines(page);
    return lines.filter((line) => line === text).length >= count;
  }, seconds);
}

// Does `action` and waits for one more log line equal to `text` than there
// was before it.
async function actAndWaitForLine(page, text, action, seconds = ACTION_S) {
  const before = (await logLines(page)).filter((line) => line === text).length;
  await action();
  await waitForLine(page, text, { count: before + 1, seconds });
}

// The first of `wanted` not found in `lines` after the ones before it, or ''.
function firstOutOfOrder(lines, wanted) {
  let at = 0;
  for (const line of wanted) {
    const found = lines.indexOf(line, at);
    if (found < 0) return line;
    at = found + 1;
  }
  return '';
}

// ---- Pixels ----

// Decodes an 8-bit, non-interlaced RGB or RGBA PNG (what the browsers'
// screenshots are) into { w, h, at(x, y) -> [r, g, b] }.
function decodePng(png) {
  assert.equal(png.readUInt32BE(0), 0x89504e47, 'not a PNG');
  let pos = 8;
  let w = 0;
  let h = 0;
  let channels = 0;
  const idat = [];
  while (pos < png.length) {
    const length = png.readUInt32BE(pos);
    const type = png.toString('latin1', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      const depth = data[8];
      const colour = data[9];
      assert.equal(depth, 8, 'PNG depth');
      assert.equal(data[12], 0, 'interlaced PNG');
      channels = { 2: 3, 6: 4 }[colour];
      assert.ok(channels, `PNG colour type ${colour}`);
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'IEND') {
      break;
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = w * channels;
  const pixels = Buffer.alloc(h * stride);
  for (let y = 0; y < h; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      let value;
      switch (filter) {
        case 0: value = line[i]; break;
        case 1: value = line[i] + a; break;
        case 2: value = line[i] + b; break;
        case 3: value = line[i] + ((a + b) >> 1); break;
        case 4: {
          const p = a + b - c;
          const pa = Math.abs(p - a);
          const pb = Math.abs(p - b);
          const pc = Math.abs(p - c);
          value = line[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
          break;
        }
        default: throw new Error(`PNG filter ${filter}`);
      }
      pixels[y * stride + i] = value & 0xff;
    }
  }
  return {
    w,
    h,
    at(x, y) {
      const i = y * stride + x * channels;
      return [pixels[i], pixels[i + 1], pixels[i + 2]];
    },
  };
}

// The canvas as the player sees it: a screenshot of its area.
async function grabCanvas(page) {
  const box = await canvasBox(page);
  assert.ok(box, 'the canvas is not shown');
  const png = await page.screenshot({ clip: { x: box.x, y: box.y, width: box.width, height: box.height } });
  return decodePng(Buffer.from(png));
}

function sameColour(got, want) {
  return got[0] === want[0] && got[1] === want[1] && got[2] === want[2];
}

// The probes of `probes` ([name, x, y, colour]) whose pixel is not that colour.
function wrongPixels(shot, probes) {
  return probes
    .filter(([, x, y, want]) => !sameColour(shot.at(x, y), want))
    .map(([name, x, y, want]) => `${name} at (${x}, ${y}): ${shot.at(x, y)} not ${want}`);
}

// Waits until every probe shows its colour; returns the screenshot.
async function waitForPixels(page, what, probes, seconds = ACTION_S) {
  let wrong = [];
  try {
    return await waitFor(what, async () => {
      const shot = await grabCanvas(page);
      wrong = wrongPixels(shot, probes);
      return wrong.length === 0 ? shot : null;
    }, seconds);
  } catch (error) {
    throw new Error(`${error.message}: ${wrong.join('; ')}`);
  }
}

// The pixels of a rectangle as one string, to tell whether it changed.
function region(shot, x, y, w, h) {
  const parts = [];
  for (let j = y; j < y + h; ++j) for (let i = x; i < x + w; ++i) parts.push(shot.at(i, j).join(','));
  return parts.join(' ');
}

// What the first picture of a new world on a w x h screen shows, as
// [name, x, y, colour]: the figure has landed at the middle height on the
// ground of row 121, the camera is held at the world's left edge.
function newWorldProbes(w, h) {
  return [
    ['sky at the top', 700, 5, COLOURS.sky],
    ['grass under the figure', 700, h / 2 + 25, COLOURS.grass],
    ["figure's top left", 30, h / 2, COLOURS.teal],
    ["figure's bottom right", 39, h / 2 + 19, COLOURS.teal],
    ['black bar', 700, h - 50, COLOURS.black],
    ['black under the bar', 700, h - 5, COLOURS.black],
    ['Dirt marker', 138, h - 38, COLOURS.dirt],
    ['Load button', w - 40, h - 25, COLOURS.grey],
    ["Load button's corner", w - 1, h - 1, COLOURS.grey],
    ['Save button', w - 100, h - 25, COLOURS.grey],
  ];
}

// The HUD's line "Player X: ..." and its four count lines, as pixels, to
// tell whether what they say changed.
function hudLines(h) {
  return {
    positionLine: (shot) => region(shot, 10, h - 40, 110, 14),
    countLines: (shot) => region(shot, 150, h - 40, 180, 34),
  };
}

// The screen column of the figure's left edge (teal above the HUD), or -1.
function figureX(shot, hudTop) {
  for (let y = 0; y < hudTop; y += 2) {
    for (let x = 0; x < shot.w; ++x) if (sameColour(shot.at(x, y), COLOURS.teal)) return x;
  }
  return -1;
}

// ---- The player's hands ----

async function canvasSize(page) {
  return page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
}

// Where the canvas is on the page, or null when it is hidden. (Written for
// both Playwright's and Puppeteer's pages.)
async function canvasBox(page) {
  const canvas = await page.$('#canvas');
  return canvas ? canvas.boundingBox() : null;
}

// A click at (x, y) in the canvas's pixels.
async function clickCanvas(page, x, y, button = 'left') {
  const box = await canvasBox(page);
  await page.mouse.click(box.x + x + 0.5, box.y + y + 0.5, { button });
}

// Opens the page at `url` (or takes it as it is, after a reload) and waits
// for the menu to be drawn.
async function openMenu(page, url) {
  if (url) await page.goto(url, { timeout: START_S * 1000 });
  await waitFor('the 640 x 240 menu canvas', async () => {
    const [w, h] = await canvasSize(page);
    return w === 640 && h === 240;
  }, START_S);
  await waitForPixels(page, 'the menu\'s buttons', [
    ['first size button', 60, 60, COLOURS.grey],
    ['New World button', 220, 165, COLOURS.grey],
    ['black beside the buttons', 20, 100, COLOURS.black],
  ], START_S);
}

// Clicks the menu's buttons by label, in order.
async function clickMenu(page, ...labels) {
  for (const label of labels) await clickCanvas(page, ...MENU[label]);
}

// From the menu to a game screen of w x h with every thread reported in:
// clicks the size buttons of `sizes`, then New World or Load World.
async function startWorld(page, { sizes = ['1280x768'], load = false, w = 1280, h = 800 } = {}) {
  await clickMenu(page, ...sizes, load ? 'Load World' : 'New World');
  await waitFor(`a ${w} x ${h} game canvas`, async () => {
    const [cw, ch] = await canvasSize(page);
    return cw === w && ch === h;
  }, START_S);
  await waitForLine(page, 'Render thread reporting in!', { seconds: START_S });
  await waitForLine(page, 'Enemy Thread #24 reporting in!', { seconds: START_S });
}

// Holds `key` down (on the focused canvas) until `done()` is truthy.
async function holdKeyUntil(page, key, what, done, seconds = ACTION_S) {
  await page.focus('#canvas');
  await page.keyboard.down(key);
  try {
    return await waitFor(what, done, seconds, 100);
  } finally {
    await page.keyboard.up(key);
  }
}

// ---- The save in IndexedDB ----

// The save file as the page's storage holds it: { size, sum } (a checksum
// of its bytes), or null when there is none. Looks through every database and
// store for a key or path ending in BrimdellSave.wld.
async function storedSave(page) {
  return page.evaluate(async () => {
    const open = (name) => new Promise((resolve, reject) => {
      const request = indexedDB.open(name);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const all = (store) => new Promise((resolve, reject) => {
      const keys = store.getAllKeys();
      keys.onsuccess = () => {
        const values = store.getAll();
        values.onsuccess = () => resolve(keys.result.map((key, i) => [key, values.result[i]]));
        values.onerror = () => reject(values.error);
      };
      keys.onerror = () => reject(keys.error);
    });
    const bytesOf = async (value) => {
      if (!value) return null;
      if (value instanceof Blob) return new Uint8Array(await value.arrayBuffer());
      if (value.contents instanceof Blob) return new Uint8Array(await value.contents.arrayBuffer());
      for (const candidate of [value.contents, value.data, value.bytes, value]) {
        if (candidate instanceof Uint8Array) return candidate;
        if (candidate instanceof ArrayBuffer) return new Uint8Array(candidate);
      }
      return null;
    };
    for (const { name } of await indexedDB.databases()) {
      const db = await open(name);
      try {
        for (const storeName of db.objectStoreNames) {
          const store = db.transaction(storeName, 'readonly').objectStore(storeName);
          for (const [key, value] of await all(store)) {
            if (!String(key).endsWith('BrimdellSave.wld')) continue;
            const bytes = await bytesOf(value);
            if (!bytes) continue;
            let sum = 0;
            for (let i = 0; i < bytes.length; ++i) sum = (Math.imul(sum, 31) + bytes[i]) | 0;
            return { size: bytes.length, sum };
          }
        }
      } finally {
        db.close();
      }
    }
    return null;
  });
}

// ---- The Linux game's save tool ----

function saveToolReady() {
  return fs.existsSync(SAVE_TOOL);
}

// Writes the Linux game's fixture save (see save_tool.cpp) to `file`.
function writeLinuxSave(file) {
  execFileSync(SAVE_TOOL, ['write', file]);
}

// Decodes `file` as the Linux game loads it; `cells` are [column, row] pairs.
// Returns the summary, with `cells` as { "c,r": type }.
function readWithLinux(file, cells = []) {
  const out = execFileSync(SAVE_TOOL, ['read', file, ...cells.flat().map(String)], { encoding: 'utf8' });
  const summary = JSON.parse(out);
  if (summary.cells) summary.cells = Object.fromEntries(summary.cells.map(([c, r, t]) => [`${c},${r}`, t]));
  return summary;
}

const BLOCK = { NULL: 0, AIR: 1, DIRT: 2, GRASS: 3, STONE: 4, GOLD: 5, UNDERGROUND: 6 };

module.exports = {
  ROOT, SITE, CHROMIUM, FIREFOX, START_S, ACTION_S, SAVE_BYTES, MENU, COLOURS, START_UP_LINES, CHROMIUM_ARGS, BLOCK,
  sleep, waitFor, siteReady, serve, siteWithout, launchChromium, newGamePage,
  logLines, waitForLine, actAndWaitForLine, firstOutOfOrder,
  decodePng, grabCanvas, sameColour, wrongPixels, waitForPixels, region, figureX, newWorldProbes, hudLines,
  canvasSize, canvasBox, clickCanvas, openMenu, clickMenu, startWorld, holdKeyUntil,
  storedSave, saveToolReady, writeLinuxSave, readWithLinux,
};
