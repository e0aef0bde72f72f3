// How the page arrives and stays: the bytes of a first and a second visit
// from a server that compresses nothing, play with the network gone (also
// where the server sends the .gz files with Content-Encoding: gzip), a new
// build that replaces the kept one whole (never half of it), with and without
// DecompressionStream, a browser that cannot keep the page, the manifest's
// icons, and the page players get, which has no test hooks.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('./server');
const { readBitmap } = require('./files');
const { stampOfflineWorker, keptFiles } = require('../../shell/web/stamp-offline-worker');

const STATE_TITLE = 2;
const FIRST_VISIT_LIMIT = 400 * 1024;
const MARKER = '<meta name="quarzo-test-build" content="B">';
const CHANGED_PICTURE = '/play/gfx/title_top.bmp';
const BITMAP_HEADER = 54;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, seconds, check) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check().catch(() => false);
    if (value) return value;
    if (Date.now() > end) throw new Error(`no ${what} within ${seconds} s`);
    await sleep(100);
  }
}

const atTitle = (page) =>
  page.evaluate((title) => globalThis.Module && Module.calledRun && JSON.parse(UTF8ToString(_quarzoProbe())).state === title, STATE_TITLE);
const message = (page) => page.$eval('#message', (element) => element.textContent);
const keptBuilds = (page) => page.evaluate(() => caches.keys());
const workerActive = (page) => page.evaluate(async () => !!(await navigator.serviceWorker.ready).active);

// Bytes received by the page and its service worker, as the browser's network records count them.
function countBytes(browser, context) {
  const counter = { bytes: 0 };
  const follow = async (target) => {
    if (target.browserContext() !== context) return;
    if (target.type() !== 'page' && target.type() !== 'service_worker') return;
    const session = await target.createCDPSession();
    session.on('Network.loadingFinished', (event) => (counter.bytes += event.encodedDataLength));
    await session.send('Network.enable');
  };
  browser.on('targetcreated', follow);
  counter.stop = () => browser.off('targetcreated', follow);
  return counter;
}

// A browser that cannot unpack gzip itself.
const withoutDecompressionStream = (page) => page.evaluateOnNewDocument(() => delete globalThis.DecompressionStream);

async function visit(context, address, prepare = async () => {}) {
  const page = await context.newPage();
  await prepare(page);
  await page.goto(address);
  await waitFor('title', 60, () => atTitle(page));
  return page;
}

// What the server wrote to the wire, headers included, as a check on the browser's count.
function countWire(server) {
  const sockets = new Set();
  server.on('connection', (socket) => sockets.add(socket));
  let counted = 0;
  return () => {
    const total = [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0);
    const since = total - counted;
    counted = total;
    return since;
  };
}

const kilobytes = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

async function checkVisitsAndOffline(browser, dist) {
  const server = await serve(dist);
  const address = `http://127.0.0.1:${server.address().port}/`;
  const wire = countWire(server);
  const context = await browser.createBrowserContext();
  const counter = countBytes(browser, context);
  let page = await visit(context, address);
  await waitFor('a kept build', 30, async () => (await workerActive(page)) && (await keptBuilds(page)).length === 1);
  await sleep(1000);  // the manifest's icons
  const first = { browser: counter.bytes, wire: wire() };
  await page.close();
  counter.bytes = 0;
  page = await visit(context, address);
  await sleep(1000);
  const second = { browser: counter.bytes, wire: wire() };
  counter.stop();
  if (Math.max(first.browser, first.wire) > FIRST_VISIT_LIMIT) throw new Error(`a first visit transferred ${JSON.stringify(first)} bytes`);

  await playsOffline(page);
  await context.close();
  server.close();
  return `first visit ${kilobytes(first.browser)} by the browser's records (${kilobytes(first.wire)} on the wire), ` +
    `second ${kilobytes(second.browser)} (${kilobytes(second.wire)}); offline the reload plays`;
}

async function playsOffline(page) {
  await page.setOfflineMode(true);
  await page.reload();
  await waitFor('title with no network', 60, () => atTitle(page));
  if (await message(page)) throw new Error(`offline the page says: ${await message(page)}`);
}

// Many static hosts send a .gz file with Content-Encoding: gzip, so the page
// and its worker get the unpacked bytes: the build is kept all the same.
async function checkKeptFromGzipEncodingServer(browser, dist) {
  const server = await serve(dist, 0, { gzipEncoding: true });
  const context = await browser.createBrowserContext();
  try {
    const page = await visit(context, `http://127.0.0.1:${server.address().port}/`);
    await waitFor('a kept build', 30, async () => (await workerActive(page)) && (await keptBuilds(page)).length === 1);
    await playsOffline(page);
    return 'from a server that sends Content-Encoding: gzip the build was kept, and offline the reload plays';
  } finally {
    await context.close();
    server.close();
  }
}

// Where a file lies in the game's data package, from the package's list in the game's script.
function packedFile(dist, name) {
  const script = zlib.gunzipSync(fs.readFileSync(path.join(dist, 'quarzo-game.js.gz'))).toString();
  const found = new RegExp(`"filename":"${name}","start":(\\d+),"end":(\\d+)`).exec(script);
  if (!found) throw new Error(`${name} is not in the data package`);
  return { start: Number(found[1]), end: Number(found[2]) };
}

// Build B: build A with a marked page and a changed title picture, stamped as the build stamps.
function makeBuildB(distA) {
  const distB = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-build-b-'));
  fs.cpSync(distA, distB, { recursive: true });
  const page = path.join(distB, 'index.html');
  fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('<head>', `<head>\n${MARKER}`));
  const dataFile = path.join(distB, 'quarzo-game.data');
  const data = fs.readFileSync(dataFile);
  const { start, end } = packedFile(distB, CHANGED_PICTURE);
  for (let i = start + BITMAP_HEADER; i < end; ++i) data[i] ^= 0x08;  // pixels only: the game still loads it
  fs.writeFileSync(dataFile, data);
  fs.writeFileSync(`${dataFile}.gz`, zlib.gzipSync(data));
  stampOfflineWorker(distB, keptFiles(distB));
  return { dist: distB, picture: data.subarray(start, end) };
}

const deploy = (from, to, names) => names.forEach((name) => fs.copyFileSync(path.join(from, name), path.join(to, name)));

async function runsBuild(page) {
  const html = await page.content();
  const picture = await page.evaluate((file) => Array.from(FS.readFile(file)), CHANGED_PICTURE);
  return { marked: html.includes('quarzo-test-build'), picture: Buffer.from(picture) };
}

// plain: a browser without DecompressionStream, which loads the game's plain files.
async function checkUpdate(browser, dist, { plain = false } = {}) {
  const served = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-served-'));
  fs.cpSync(dist, served, { recursive: true });
  const server = await serve(served);
  const address = `http://127.0.0.1:${server.address().port}/`;
  const context = await browser.createBrowserContext();
  const b = makeBuildB(dist);
  try {
    const page = await visit(context, address, plain ? withoutDecompressionStream : undefined);
    await waitFor('build A kept', 30, async () => (await keptBuilds(page)).length === 1);
    const [buildA] = await keptBuilds(page);
    const pictureA = (await runsBuild(page)).picture;

    // Half a deployment: the new worker and page, the old data. B is refused, A plays on whole.
    deploy(b.dist, served, ['offline-worker.js', 'index.html']);
    await page.reload();
    await waitFor('title', 60, () => atTitle(page));
    await waitFor('refusal of the half build', 30, async () => /could not be kept/.test(await message(page)));
    const half = await runsBuild(page);
    if (half.marked || !half.picture.equals(pictureA)) throw new Error('a half-deployed build mixed into the kept one');
    if ((await keptBuilds(page)).join() !== buildA) throw new Error(`kept builds: ${await keptBuilds(page)}`);

    // The whole of B: kept while A still runs whole, then run whole after one reload.
    deploy(b.dist, served, ['quarzo-game.data.gz', 'quarzo-game.data']);
    await page.reload();
    await waitFor('title', 60, () => atTitle(page));
    await waitFor('the new build ready', 30, async () => /new version .* ready/.test(await message(page)));
    const before = await runsBuild(page);
    if (before.marked || !before.picture.equals(pictureA)) throw new Error('before the reload the page ran a mix of A and B');
    await page.reload();
    await waitFor('build B at the title', 60, async () => (await atTitle(page)) && (await runsBuild(page)).marked);
    const whole = await runsBuild(page);
    const kept = await keptBuilds(page);
    if (kept.length !== 1 || kept[0] === buildA) throw new Error(`after the update the kept builds are ${kept}`);
    if (!whole.picture.equals(b.picture)) throw new Error("build B's page runs other pictures than B's");
    await playsOffline(page);
    await context.close();
    return `${plain ? 'without DecompressionStream: ' : ''}a half-deployed build was refused and A played on whole; ` +
      'the whole of B then ran after one reload, only B is kept, and offline B plays';
  } finally {
    server.close();
    fs.rmSync(served, { recursive: true, force: true });
    fs.rmSync(b.dist, { recursive: true, force: true });
  }
}

// Storage too small for the build: the page says so in one line and plays from the network.
async function checkStorageFull(browser, address) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const session = await page.createCDPSession();
  await session.send('Storage.overrideQuotaForOrigin', { origin: new URL(address).origin, quotaSize: 1024 });
  await page.goto(address);
  await waitFor('title', 60, () => atTitle(page));
  const said = await waitFor('a word on offline play', 30, async () => /could not be kept/.test(await message(page)) && (await message(page)));
  await context.close();
  return `with storage full the title runs and the page says: ${said}`;
}

// Each icon the manifest names decodes at its size, and shows the ship's pixels scaled by whole steps.
async function checkIcons(browser, address, assets) {
  const ship = readBitmap(path.join(assets, 'gfx/player_right.bmp'));
  const page = await browser.newPage();
  await page.goto(address);
  const icons = await page.evaluate(async () => {
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    return Promise.all(manifest.icons.map(async (icon) => {
      const bitmap = await createImageBitmap(await (await fetch(icon.src)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return { sizes: icon.sizes, width: bitmap.width, height: bitmap.height, pixels: Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data) };
    }));
  });
  await page.close();
  for (const icon of icons) {
    if (icon.sizes !== `${icon.width}x${icon.height}`) throw new Error(`an icon of ${icon.sizes} is ${icon.width}x${icon.height}`);
    const scale = icon.width / 64;
    for (let y = 0; y < ship.height; ++y) {
      for (let x = 0; x < ship.width; ++x) {
        const [r, g, b] = ship.at(x, y);
        if (r === 255 && g === 0 && b === 255) continue;
        const at = (((14 + y) * scale + scale - 1) * icon.width + (8 + x) * scale) * 4;
        if (icon.pixels[at] !== r || icon.pixels[at + 1] !== g || icon.pixels[at + 2] !== b) throw new Error(`the ${icon.sizes} icon differs from the ship at ${x}, ${y}`);
      }
    }
  }
  return `${icons.length} manifest icons show the ship at ${icons.map((icon) => icon.sizes).join(', ')}`;
}

// The page that players get: the game runs, and nothing in it reads or ends a game for a test.
async function checkReleasePage(browser, releaseDist) {
  const server = await serve(releaseDist);
  const page = await browser.newPage();
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await waitFor('a picture on the page', 60, () => page.evaluate(() => !!(Module.quarzoCanvas && Module.quarzoCanvas.firstShownAt)));
    const hooks = await page.evaluate(() => [...Object.keys(Module.asm), ...Object.keys(globalThis)].filter((name) => /quarzo(Probe|Test)/.test(name)));
    if (hooks.length) throw new Error(`the release page has test hooks: ${hooks.join(', ')}`);
    return 'the page players get runs and has no test hooks';
  } finally {
    await page.close();
    server.close();
  }
}

async function checkDelivery(browser, dist, releaseDist, assets, log) {
  const server = await serve(dist);
  const address = `http://127.0.0.1:${server.address().port}/`;
  try {
    log(await checkReleasePage(browser, releaseDist));
    log(await checkVisitsAndOffline(browser, dist));
    log(await checkKeptFromGzipEncodingServer(browser, dist));
    log(await checkUpdate(browser, dist));
    log(await checkUpdate(browser, dist, { plain: true }));
    log(await checkStorageFull(browser, address));
    log(await checkIcons(browser, address, assets));
  } finally {
    server.close();
  }
}

module.exports = { checkDelivery };
