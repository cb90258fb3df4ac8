// scripts/serve-web on a small site of its own: the headers that make the
// page cross-origin isolated (and their absence when asked), the types the
// browser insists on, and no way out of the site's folder.
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const web = require('./lib.js');

// GET of a raw path (not normalised by a URL parser): { status, headers }.
function get(url, rawPath) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    http.get({ hostname, port, path: rawPath }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    }).on('error', reject);
  });
}

describe('scripts/serve-web', () => {
  const parent = fs.mkdtempSync(path.join(os.tmpdir(), 'brimdell-serve-'));
  const site = path.join(parent, 'site');
  let isolated;
  let bare;
  before(async () => {
    fs.mkdirSync(path.join(site, 'data'), { recursive: true });
    for (const name of ['index.html', 'brimdell.js', 'brimdell.wasm', 'page.css', 'data/arial.ttf']) {
      fs.writeFileSync(path.join(site, name), name);
    }
    fs.writeFileSync(path.join(parent, 'secret.txt'), 'outside the site');
    isolated = await web.serve(site);
    bare = await web.serve(site, { isolation: false });
  });
  after(async () => {
    await isolated?.stop();
    await bare?.stop();
    fs.rmSync(parent, { recursive: true, force: true });
  });

  test('serves on 127.0.0.1 with the types the browser needs', async () => {
    assert.match(isolated.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    const types = [
      ['/', 'text/html'],
      ['/brimdell.js', 'text/javascript'],
      ['/brimdell.wasm', 'application/wasm'],
      ['/page.css', 'text/css'],
      ['/data/arial.ttf', 'font/ttf'],
    ];
    for (const [file, type] of types) {
      const res = await get(isolated.url, file);
      assert.equal(res.status, 200, file);
      assert.equal(res.headers['content-type'].split(';')[0], type, file);
    }
    assert.equal((await get(isolated.url, '/brimdell.wasm')).body, 'brimdell.wasm');
  });

  test('sends the isolation headers, and leaves them out when asked', async () => {
    for (const [server, present] of [[isolated, true], [bare, false]]) {
      const { headers } = await get(server.url, '/');
      assert.equal(headers['cross-origin-opener-policy'], present ? 'same-origin' : undefined);
      assert.equal(headers['cross-origin-embedder-policy'], present ? 'require-corp' : undefined);
    }
  });

  test('refuses paths outside the site and answers 404 for missing files', async () => {
    for (const raw of ['/../secret.txt', '/%2e%2e/secret.txt', '/data/../../secret.txt', '/..%2fsecret.txt']) {
      const res = await get(isolated.url, raw);
      assert.ok(res.status === 403 || res.status === 404, `${raw}: ${res.status}`);
      assert.doesNotMatch(res.body, /outside the site/, raw);
    }
    assert.equal((await get(isolated.url, '/nothing.js')).status, 404);
  });
});
