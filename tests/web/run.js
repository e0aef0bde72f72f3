// Browser tests of quarzo-web in headless Chromium:
//   node run.js DIST ASSETS XMRENDER --release RELEASE_DIST [--screenshot FILE] [--world-screenshots DIR] [--only CHECK,...]
// DIST is the page with the test probe (build/web/dist-test), RELEASE_DIST the
// page players get (build/web/dist), ASSETS the folder with gfx/ and music.xm
// they were built from, XMRENDER the native xmrender. A whole game as a player
// has it, then a reload that shows the new high-score row, then the music as
// the audio path plays it against xmrender's render, and the rest below
// (a game for the world table on a quarzo-board beside XMRENDER).
// --only runs the named checks alone (while working on them); --screenshot
// and --world-screenshots save pictures of the game and of the world table at
// each size (for docs/screenshots). Prints what it measures.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve } = require('./server');
const { launchChromium } = require('./chromium');
const { readBitmap, readWav } = require('./files');
const { checkPacing } = require('./pacing');
const { checkTwoTabsShareScores } = require('./scores');
const { checkDelivery } = require('./delivery');
const { sweepUntilScored, crashToGameOver, keyboardSteer } = require('./sweep');
const { checkTouch } = require('./touch');
const { checkGamepad } = require('./gamepad');
const { checkWorldTable } = require('./world-table');
const { checkSubmissions } = require('./submissions');
const { checkScreenPaths } = require('./screen-paths');
const { checkPageLayout } = require('./page-layout');
const { checkWorldPeriods } = require('./world-periods');
const { checkSound } = require('./sound');

const STATE_PLAY = 1;
const STATE_TITLE = 2;
const STATE_PAUSED = 5;
const PAGE_SCORES = 2;
const VERSION_LINE_Y = 120;  // the version line is written over the title's last rows
const NAME = 'tester';
const MUSIC_SECONDS = 3;

const [dist, assets, xmrender] = process.argv.slice(2, 5);
const option = (name) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : null;
};
const releaseDist = option('--release');
const screenshotFile = option('--screenshot');
const worldShots = option('--world-screenshots');
const only = option('--only');
if (!dist || !assets || !xmrender || !releaseDist) {
  console.error('usage: node run.js DIST ASSETS XMRENDER --release RELEASE_DIST [--screenshot FILE] [--world-screenshots DIR] [--only CHECK,...]');
  process.exit(2);
}

const log = (text) => console.log(`web: ${text}`);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, seconds, check) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`no ${what} within ${seconds} s`);
    await sleep(50);
  }
}

const probe = (page) => page.evaluate(() => (globalThis.Module && Module.calledRun ? JSON.parse(UTF8ToString(_quarzoProbe())) : {}));

// The canvas's pixels as RGBA bytes, through a 2D copy whether the page draws with WebGL2 or in 2D.
async function canvasPixels(page) {
  const text = await page.evaluate(() => {
    const copy = document.createElement('canvas');
    copy.width = 640;
    copy.height = 480;
    const context = copy.getContext('2d');
    context.drawImage(document.getElementById('screen'), 0, 0);
    const data = context.getImageData(0, 0, 640, 480).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(binary);
  });
  return Buffer.from(text, 'base64');
}

// How a 24-bit colour looks on the 16-bit (5-6-5) screen.
const through565 = (value, bits) => ((value >> (8 - bits)) << (8 - bits)) | ((value >> (8 - bits)) >> (2 * bits - 8));

// Whether every pixel of a picture but its transparent magenta shows at (x, y),
// in its first rows only where text is drawn over the rest.
function showsPicture(pixels, picture, x, y, rows = picture.height) {
  for (let row = 0; row < rows; ++row) {
    for (let column = 0; column < picture.width; ++column) {
      const [r, g, b] = picture.at(column, row);
      if (r === 255 && g === 0 && b === 255) continue;
      const at = ((y + row) * 640 + x + column) * 4;
      if (pixels[at] !== through565(r, 5) || pixels[at + 1] !== through565(g, 6) || pixels[at + 2] !== through565(b, 5)) return false;
    }
  }
  return true;
}

const pageErrors = [];  // a trap in the game is a failure even where the game seems to go on

async function openPage(browser, address) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => {
    pageErrors.push(error);
    log(`page error: ${error.message}`);
  });
  page.on('console', (message) => message.type() === 'error' && log(`console: ${message.text()}`));
  await page.goto(address);
  return page;
}

async function tap(page, key, ms = 60) {
  await page.keyboard.down(key);
  await sleep(ms);
  await page.keyboard.up(key);
}

// Waits for the title's pictures on the canvas; says how the page draws them.
async function waitForTitlePictures(page) {
  const title = readBitmap(path.join(assets, 'gfx/title_top.bmp'));
  const titleBottom = readBitmap(path.join(assets, 'gfx/title_bottom.bmp'));
  await waitFor('title frame', 60, async () => {
    if ((await probe(page)).state !== STATE_TITLE) return false;
    const pixels = await canvasPixels(page);
    return showsPicture(pixels, title, 0, 0, VERSION_LINE_Y) && showsPicture(pixels, titleBottom, 0, 406);
  });
  return page.evaluate(() => Module.quarzoCanvas.kind);
}

// A GPU that loses the page's context (a phone's, in the background) gives
// it back empty: the page draws the picture again on what comes back.
async function checkLostContextComesBack(page) {
  await page.evaluate(() => {
    window.loseContext = document.getElementById('screen').getContext('webgl2').getExtension('WEBGL_lose_context');
    loseContext.loseContext();
  });
  await sleep(300);
  if (!(await canvasPixels(page)).every((byte) => byte === 0)) throw new Error('the canvas kept its picture through a lost context');
  await page.evaluate(() => new Promise((resolve) => {
    document.getElementById('screen').addEventListener('webglcontextrestored', resolve, { once: true });
    loseContext.restoreContext();
  }));
  await waitForTitlePictures(page);
  log('after a lost WebGL2 context came back, the title was drawn on it again');
}

async function playWholeGame(browser, address) {
  const started = Date.now();
  const page = await openPage(browser, address);
  const drawing = await waitForTitlePictures(page);
  // This machine's WebGL2 runs in software, where the page draws in 2D.
  if (drawing !== '2d') throw new Error(`on software WebGL2 the page draws with ${drawing}, not 2D`);
  const firstShown = await page.evaluate(() => Module.quarzoCanvas.firstShownAt);
  log(`first picture ${Math.round(firstShown)} ms into the page; title pictures checked on the 2D canvas after ${Date.now() - started} ms`);
  const message = await page.$eval('#message', (element) => element.textContent);
  if (message) throw new Error(`the page says: ${message}`);

  await page.keyboard.down('Space');
  await waitFor('level 1', 30, async () => (await probe(page)).state === STATE_PLAY);
  await page.keyboard.up('Space');
  log(`level ${(await probe(page)).level} started`);

  const steer = keyboardSteer(page);
  const sweepStarted = Date.now();
  const scored = await sweepUntilScored(helpers, page, steer);
  log(`score ${scored.score} after ${((Date.now() - sweepStarted) / 1000).toFixed(1)} s of sweeping`);
  if (screenshotFile) await page.screenshot({ path: screenshotFile });

  await steer([], false);
  await tap(page, 'F8');
  await waitFor('pause', 10, async () => (await probe(page)).state === STATE_PAUSED);
  await sleep(500);
  await tap(page, 'F8');
  await waitFor('end of the pause', 10, async () => (await probe(page)).state === STATE_PLAY);
  log('F8 paused and resumed');

  const over = await crashToGameOver(helpers, page, steer, { who: 'game' });
  log(`game over at level ${over.level} with ${over.score} points; ${over.playSteps} play steps took ${over.playStepMs.toFixed(3)} ms each on average`);

  await waitFor('name entry', 30, async () => (await probe(page)).entryRow === 1);
  await sleep(3000);  // the new row slides onto the panel before keys count
  for (const key of NAME) await tap(page, key, 40), await sleep(100);
  await tap(page, 'Enter');
  await waitFor('end of the name entry', 10, async () => (await probe(page)).entryRow === 0);
  const saved = await probe(page);
  if (saved.firstName.trimEnd() !== NAME || saved.firstScore !== over.score) throw new Error(`first row after the entry: ${JSON.stringify(saved)}`);
  const missed = await page.evaluate(() => Module.quarzoAudio.state.missed);
  log(`name saved; ${missed} audio frames missed during the game`);
  await sleep(1000);  // IndexedDB stores asynchronously

  await page.reload();
  const reloaded = await waitFor('high-score page after the reload', 90, async () => {
    const now = await probe(page);
    return now.state === STATE_TITLE && now.titlePage === PAGE_SCORES && now;
  });
  if (reloaded.firstName.trimEnd() !== NAME || reloaded.firstScore !== over.score) throw new Error(`first row after the reload: ${JSON.stringify(reloaded)}`);
  log(`after the reload the high-score page shows ${reloaded.firstName.trimEnd()} with ${reloaded.firstScore}`);
  await page.close();
}

async function checkMusic(browser, address) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.quarzoCaptureMusic = true;
  });
  await page.goto(address);
  await waitFor('audio output', 30, () => page.evaluate(() => !!(Module.quarzoAudio && Module.quarzoAudio.state.worklet)));
  const rate = await page.evaluate(() => Module.quarzoAudio.open());
  await tap(page, 'x');  // the first key lets sound start
  const frames = MUSIC_SECONDS * rate;
  await waitFor(`${MUSIC_SECONDS} s of music`, 60, () =>
    page.evaluate((want) => Module.quarzoAudio.state.captured.reduce((sum, block) => sum + block.length / 2, 0) >= want, frames));
  const played = await page.evaluate((want) => {
    const samples = [];
    for (const block of Module.quarzoAudio.state.captured) for (const sample of block) if (samples.length < want * 2) samples.push(sample);
    return samples;
  }, frames);
  const wav = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-web-')), 'music.wav');
  execFileSync(xmrender, [path.join(assets, 'music.xm'), wav, '--seconds', String(MUSIC_SECONDS), '--rate', String(rate)]);
  const reference = readWav(wav);
  if (reference.length < played.length) throw new Error(`xmrender gave ${reference.length / 2} frames, fewer than ${frames}`);
  const first = played.findIndex((sample, i) => sample !== reference[i]);
  if (first >= 0) throw new Error(`the music differs from xmrender at frame ${first >> 1} of ${frames} (${played[first]} against ${reference[first]})`);
  if (!played.some((sample) => sample !== 0)) throw new Error('the music is silent');
  log(`the first ${MUSIC_SECONDS} s of music at ${rate} Hz equal xmrender's render`);
  await page.close();
}

// A browser without audio, IndexedDB and WebGL2: the page says so in one
// line for the first two, and the title is drawn on a 2D canvas.
async function checkWithoutAudioStorageAndWebgl(browser, address) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
    Object.defineProperty(window, 'indexedDB', { value: undefined });
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, options) {
      return kind === 'webgl2' ? null : getContext.call(this, kind, options);
    };
  });
  await page.goto(address);
  const drawing = await waitForTitlePictures(page);
  if (drawing !== '2d') throw new Error(`without WebGL2 the page draws with ${drawing}`);
  const message = await page.$eval('#message', (element) => element.textContent);
  if (!/no audio/i.test(message) || !/storage/i.test(message)) throw new Error(`the page says "${message}"`);
  log(`without audio, storage and WebGL2 the title is drawn in 2D and the page says: ${message}`);
  await page.close();
}

const helpers = { log, sleep, waitFor, probe, tap };

(async () => {
  const server = await serve(dist);
  const address = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-chromium-'));
  const browser = await launchChromium(profile);
  const headless = path.join(path.dirname(xmrender), '../headless/quarzo-headless');
  const boardProgram = path.resolve(path.dirname(xmrender), '../../board/quarzo-board');
  const checks = {
    pacing: async () => log(`frame pacing: ${await checkPacing()}`),
    game: () => playWholeGame(browser, address),
    // Watches and verifies the replay of the game just played: runs after it.
    replays: () => require('./replays').checkReplays(browser, address, headless, assets, { log, waitFor, probe, sleep }),
    scores: () => checkTwoTabsShareScores(browser, address, helpers),
    'scores-without-locks': async () => {
      const context = await browser.createBrowserContext();
      await checkTwoTabsShareScores(context, address, helpers, { withoutLocks: true });
      await context.close();
    },
    music: () => checkMusic(browser, address),
    'without-audio-storage-webgl': () => checkWithoutAudioStorageAndWebgl(browser, address),
    'screen-paths': () => checkScreenPaths(browser, address, { ...helpers, waitForTitlePictures, checkLostContextComesBack }),
    delivery: () => checkDelivery(browser, dist, releaseDist, assets, log),
    touch: () => checkTouch(browser, address, helpers),
    gamepad: () => checkGamepad(browser, address, helpers),
    submissions: () => checkSubmissions(browser, dist, helpers),
    // A real quarzo-board beside the native tools: the page on it, the pictures the page was built with.
    'world-table': () => checkWorldTable(browser, address,
      { page: dist, pictures: assets, board: path.resolve(path.dirname(xmrender), '../../board/quarzo-board'), shots: worldShots }, helpers),
    // The page at laptop sizes beside a table of wide rows, and its sound control, each on a board of its own.
    'page-layout': () => checkPageLayout(browser, { page: dist, pictures: assets, board: boardProgram, shots: worldShots }, helpers),
    sound: () => checkSound(browser, { page: dist, pictures: assets, board: boardProgram }, helpers),
    // The table's periods on a board whose rows were written into its database, and its tabs at each size.
    'world-periods': () => checkWorldPeriods(browser, { page: dist, pictures: assets, board: boardProgram, shots: worldShots }, helpers),
  };
  const chosen = only ? only.split(',') : Object.keys(checks);
  let failed = false;
  try {
    for (const name of chosen) {
      if (!checks[name]) throw new Error(`no check named ${name}: ${Object.keys(checks).join(', ')}`);
      const start = Date.now();
      await checks[name]();
      log(`${name}: done in ${Math.round((Date.now() - start) / 1000)} s`);
    }
  } catch (error) {
    failed = true;
    log(`FAIL: ${error.message}`);
    if (process.env.QUARZO_WEB_DEBUG) console.error(error.stack);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (pageErrors.length) (failed = true), log(`FAIL: ${pageErrors.length} errors on the page`);
  log(failed ? 'failed' : 'passed');
  process.exit(failed ? 1 : 0);
})();
