// Replays across builds. The whole game played in this browser before (its
// row is the table's first) is kept with its row; quarzo-headless plays that
// file back to the same checkpoints and score. A game quarzo-headless records
// from a script is opened in the page through its file picker and watched at
// 4x to the score quarzo-headless plays it back to; with its tape changed, the
// page says at which frame it drifts. A damaged file dropped on
// the page is refused in one line, and W and Escape, or a pad's Back, start and
// stop watching.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const STATE_TITLE = 2;
// Starts a game, then sweeps from side to side firing until the frames run
// out, a little after the first points (at 25).
const RECORDED_FRAMES = 6000;
const DRIFT_FROM = 600;
const SCRIPT = ['30 down space', '40 up space', '200 down shift'];
for (let frame = 200; frame < RECORDED_FRAMES; frame += 60) {
  const heading = frame % 120 ? 'left' : 'right';
  SCRIPT.push(`${frame} down ${heading}`, `${frame + 59} up ${heading}`);
}

// The tape's records (docs/replay-format.md): a tag, then a varint, a key
// code, a character or a checkpoint's 8 bytes.
const TAG = { FRAME: 1, KEY_UP: 4, KEY_DOWN: 5 };
const VARINT_TAGS = [2, 3, 6];
const FIXED_BYTES = { 4: 1, 5: 1, 7: 1, 8: 8 };
const KEY_SHIFT = 0x10;
const PAD_BACK = 8;
const TAPE_AT = 10;  // after the magic, the format version and the header's size

// The same replay with Shift let go from a frame on: a tape this game does not follow.
function withoutFireFrom(file, fromFrame) {
  const packedAt = TAPE_AT + file.readUInt32LE(6) + 4;
  const tape = zlib.inflateSync(file.subarray(packedAt));
  let frame = 0;
  for (let at = 0; at < tape.length;) {
    const tag = tape[at++];
    if (tag === TAG.FRAME) frame += 1;
    if (tag === TAG.KEY_DOWN && tape[at] === KEY_SHIFT && frame >= fromFrame) tape[at - 1] = TAG.KEY_UP;
    if (VARINT_TAGS.includes(tag)) while (tape[at++] & 0x80);
    else at += FIXED_BYTES[tag] || 0;
  }
  return Buffer.concat([file.subarray(0, packedAt), zlib.deflateSync(tape)]);
}

// quarzo-headless --replay: its one JSON line, whatever its exit code.
function playBack(headless, dir, file) {
  try {
    return JSON.parse(execFileSync(headless, ['--dir', dir, '--replay', file], { encoding: 'utf8' }));
  } catch (error) {
    if (error.status === 1) return JSON.parse(error.stdout);
    throw new Error(`quarzo-headless --replay ${file}: ${error.stderr || error.message}`);
  }
}

const pageReplays = (page) => page.evaluate(() =>
  Module.quarzoReplays.list().map(({ key, label, bytes }) => ({ key, label, bytes: btoa(String.fromCharCode(...bytes)) })));

const watched = (page) => page.evaluate(() => Module.quarzoReplays.result.watched);

async function watchFile(page, file) {
  await page.evaluate(() => (Module.quarzoReplays.result.watched = null));
  await (await page.$('#replay-file')).uploadFile(file);
}

async function checkBrowserGameNatively(page, headless, assets, work, { log, waitFor, probe }) {
  const first = await waitFor('the title with the table', 90, async () => {
    const now = await probe(page);
    return now.state === STATE_TITLE && now;
  });
  const name = first.firstName.trimEnd();
  const kept = await waitFor(`the kept replay of ${name}'s row`, 30, async () =>
    (await pageReplays(page)).find((replay) => replay.key.startsWith(`${first.firstScore}/`) && replay.key.endsWith(`/${name}`)));
  const file = path.join(work, 'browser.qzr');
  fs.writeFileSync(file, Buffer.from(kept.bytes, 'base64'));
  const result = playBack(headless, assets, file);
  if (!result.matched || result.score !== first.firstScore)
    throw new Error(`the browser's game (${first.firstScore} points) played back natively: ${JSON.stringify(result)}`);
  log(`replays: the browser's game of ${result.score} points (${result.frames} frames, ${fs.statSync(file).size} bytes) plays back natively to every checkpoint`);
}

async function checkNativeGameInPage(page, headless, assets, work, { log, waitFor }) {
  const dir = path.join(work, 'native');
  fs.mkdirSync(dir);
  fs.symlinkSync(path.resolve(assets, 'gfx'), path.join(dir, 'gfx'));
  const script = path.join(work, 'script.txt');
  fs.writeFileSync(script, SCRIPT.join('\n') + '\n');
  const file = path.join(work, 'native.qzr');
  execFileSync(headless, ['--dir', dir, '--input', script, '--frames', String(RECORDED_FRAMES), '--record', file]);
  const native = playBack(headless, dir, file);
  if (!native.matched || !native.score) throw new Error(`quarzo-headless's recording plays back natively as ${JSON.stringify(native)}`);

  for (const speed of ['2x', '4x']) {
    await page.click('#replay-speed');
    if ((await page.$eval('#replay-speed', (button) => button.textContent)) !== speed) throw new Error(`the speed button does not show ${speed}`);
  }
  const started = Date.now();
  await watchFile(page, file);
  const result = await waitFor('the end of the native replay', 120, () => watched(page));
  if (!result.matched || result.score !== native.score || result.frames !== native.frames)
    throw new Error(`the native game (${JSON.stringify(native)}) watched in the page: ${JSON.stringify(result)}`);
  const seconds = (Date.now() - started) / 1000;
  log(`replays: a game quarzo-headless recorded (${native.score} points, ${native.frames} frames) watched at 4x in ${seconds.toFixed(1)} s to the same score`);

  const drifting = path.join(work, 'drifting.qzr');
  fs.writeFileSync(drifting, withoutFireFrom(fs.readFileSync(file), DRIFT_FROM));
  await watchFile(page, drifting);
  const drifted = await waitFor('the drifting replay to stop', 60, () => watched(page));
  const said = await waitFor('a word on the drift', 10, async () =>
    (await page.$eval('#message', (element) => element.textContent)).match(/does not match this game: it drifts at frame (\d+)\./));
  if (drifted.matched || Number(said[1]) !== drifted.firstDifference || drifted.firstDifference < DRIFT_FROM)
    throw new Error(`a replay with Shift let go from frame ${DRIFT_FROM} watched as ${JSON.stringify(drifted)}`);
  log(`replays: with Shift let go from frame ${DRIFT_FROM}, the page says: "${said[0]}"`);
}

async function checkRefusalsAndKeys(page, { log, waitFor, probe, sleep }) {
  await page.evaluate(() => {
    const garbled = new DataTransfer();
    garbled.items.add(new File([new Uint8Array([0x51, 0x5a, 0x52, 0x50, 1, 0, 0xff, 0xff, 7])], 'garbled.qzr'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: garbled, cancelable: true }));
  });
  const said = await waitFor('a word on the garbled file', 10, async () =>
    (await page.$eval('#message', (element) => element.textContent)).match(/garbled\.qzr cannot be watched: [^.]+\./));
  if ((await probe(page)).state !== STATE_TITLE) throw new Error('the garbled file stopped the game');

  await page.evaluate(() => (Module.quarzoReplays.result.watched = null));
  await page.keyboard.press('w');
  await waitFor('watching by W', 10, () => page.evaluate(() => document.body.classList.contains('watching')));
  await sleep(500);
  await page.keyboard.press('Escape');
  const stopped = await waitFor('stopped by Escape', 10, () => watched(page));
  if (!stopped.stopped) throw new Error(`Escape did not stop the replay: ${JSON.stringify(stopped)}`);
  await waitFor('the title again', 10, async () => (await probe(page)).state === STATE_TITLE);

  // Two display frames: the page has looked at the pad at least once since.
  const framesPass = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const pushBack = async () => {
    for (const held of [true, false]) await page.evaluate((held) => (window.testPadBack = held), held), await framesPass();
  };
  await page.evaluate(() => (Module.quarzoReplays.result.watched = null));
  await pushBack();
  await waitFor('watching by the pad', 10, () => page.evaluate(() => document.body.classList.contains('watching')));
  await pushBack();
  const padStopped = await waitFor('stopped by the pad', 10, () => watched(page));
  if (!padStopped.stopped) throw new Error(`the pad's Back did not stop the replay: ${JSON.stringify(padStopped)}`);
  log(`replays: a garbled file dropped on the page is refused ("${said[0]}"); W watches and Escape stops, and so does a pad's Back`);
}

async function checkReplays(browser, address, headless, assets, tools) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-replays-'));
  const page = await browser.newPage();
  // A pad in the standard layout whose Back button the test holds.
  await page.evaluateOnNewDocument((back) => {
    window.testPadBack = false;
    const buttons = Array.from({ length: 17 }, (_, button) => ({ get pressed() { return button === back && window.testPadBack; }, value: 0 }));
    navigator.getGamepads = () => [{ id: 'test pad', index: 0, mapping: 'standard', connected: true, axes: [0, 0, 0, 0], buttons }];
  }, PAD_BACK);
  try {
    await page.goto(address);
    await checkBrowserGameNatively(page, headless, assets, work, tools);
    await checkNativeGameInPage(page, headless, assets, work, tools);
    await checkRefusalsAndKeys(page, tools);
  } finally {
    await page.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { checkReplays };
