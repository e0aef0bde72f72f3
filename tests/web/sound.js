// The page's sound control, on a board (where the world table's name line
// shows), in a browser profile of its own: M mutes what is heard and M again
// brings it back; the slider sets the volume; both survive a reload. M typed
// into the table's name line or into the game's high-score entry is a letter
// there and leaves the sound as it was.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startBoard } = require('./board');

const STATE_TITLE = 2;
const QUIET = 1e-5;  // the loudness of silence, rounding included
const TOP_SCORE = 999999;  // enters the high-score table in its first row

// What the page puts out after its volume, as a test listens to it.
const listen = (page) => page.evaluate(() => {
  const output = Module.quarzoAudio.output();
  window.heard = output.context.createAnalyser();
  output.connect(heard);
});
const loudness = (page) => page.evaluate(() => {
  const samples = new Float32Array(heard.fftSize);
  heard.getFloatTimeDomainData(samples);
  return Math.sqrt(samples.reduce((sum, sample) => sum + sample * sample, 0) / samples.length);
});
const sound = (page) => page.evaluate(() => ({
  ...Module.quarzoAudio.sound,
  gain: Module.quarzoAudio.output().gain.value,
  label: document.getElementById('sound-mute').textContent,
  slider: Number(document.getElementById('sound-volume').value),
}));

const heardLoud = (page, waitFor, what) => waitFor(what, 30, async () => (await loudness(page)) > 100 * QUIET);
const heardNothing = (page, waitFor, what) => waitFor(what, 30, async () => (await loudness(page)) < QUIET);

async function openGame(page, { waitFor, probe, tap }) {
  await waitFor('the title', 90, async () => (await probe(page)).state === STATE_TITLE);
  await waitFor('the music going out', 30, () => page.evaluate(() => !!Module.quarzoAudio.output()));
  await tap(page, 'x');  // the first key lets sound start
  await listen(page);
}

async function checkMuteKey(page, { waitFor, tap }) {
  await heardLoud(page, waitFor, 'the music heard');
  await tap(page, 'm');
  await heardNothing(page, waitFor, 'silence after M');
  const muted = await sound(page);
  if (!muted.muted || muted.label !== 'unmute') throw new Error(`after M: ${JSON.stringify(muted)}`);
  await tap(page, 'm');
  await heardLoud(page, waitFor, 'the music after M again');
}

// A click at a quarter of the slider's length: the volume there, heard as its square.
async function setVolumeBySlider(page, waitFor) {
  const slider = await page.$eval('#sound-volume', (element) => {
    const { left, top, width, height } = element.getBoundingClientRect();
    return { left, top, width, height };
  });
  await page.mouse.click(slider.left + slider.width / 4, slider.top + slider.height / 2);
  const set = await sound(page);
  if (set.volume < 10 || set.volume > 40 || set.volume !== set.slider) throw new Error(`a click at a quarter of the slider: ${JSON.stringify(set)}`);
  const expected = (set.volume / 100) ** 2;
  await waitFor(`the output at ${expected}`, 10, async () => Math.abs((await sound(page)).gain - expected) < 1e-3);
  if (await page.evaluate(() => document.activeElement instanceof HTMLInputElement)) throw new Error('the slider kept the focus from the game');
  return set.volume;
}

async function checkKeptOverReload(page, volume, tools) {
  const { waitFor, tap } = tools;
  await tap(page, 'm');
  await page.reload();
  await openGame(page, tools);
  const kept = await sound(page);
  if (kept.volume !== volume || kept.slider !== volume || !kept.muted || kept.gain !== 0) throw new Error(`after a reload, muted at ${volume}: ${JSON.stringify(kept)}`);
  await tap(page, 'm');
  const expected = (volume / 100) ** 2;
  await waitFor(`the output at ${expected} after the reload`, 10, async () => Math.abs((await sound(page)).gain - expected) < 1e-3);
  await heardLoud(page, waitFor, 'the music unmuted after the reload');
}

async function checkLetterInTableName(page, waitFor) {
  await waitFor('the world table', 60, () => page.evaluate(() => document.body.classList.contains('board')));
  await page.click('#world-name');
  await page.keyboard.type('mm');
  const seen = { field: await page.$eval('#world-name', (element) => element.value), ...(await sound(page)) };
  if (seen.field !== 'mm' || seen.muted) throw new Error(`M typed into the table's name line: ${JSON.stringify(seen)}`);
  await page.keyboard.press('Enter');  // the line lets go of the keys
}

// Until the entry takes keys (its row slides in first), a key may be dropped: M is typed until the row shows it.
async function checkLetterInNameEntry(page, { waitFor, probe, tap }) {
  await page.evaluate((score) => _quarzoTestEndGame(score), TOP_SCORE);
  await waitFor('the name entry', 30, async () => (await probe(page)).entryRow === 1);
  await waitFor('M typed into the name', 30, async () => {
    await tap(page, 'm');
    if ((await sound(page)).muted) throw new Error('M muted the sound in the name entry');
    return (await probe(page)).firstName.startsWith('m');
  });
  await tap(page, 'Enter');
  await waitFor('the end of the name entry', 10, async () => (await probe(page)).entryRow === 0);
}

async function checkSound(browser, { page: pageDir, pictures, board: boardProgram }, tools) {
  const { log, waitFor } = tools;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-sound-'));
  const board = await startBoard(boardProgram, pageDir, pictures, work, waitFor);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(board.address);
    await openGame(page, tools);
    await checkMuteKey(page, tools);
    log('sound: M silenced the output and M again brought the music back');
    const volume = await setVolumeBySlider(page, waitFor);
    log(`sound: a click on the slider set the volume to ${volume}, the output to ${((volume / 100) ** 2).toFixed(4)} of the module's level`);
    await checkKeptOverReload(page, volume, tools);
    log(`sound: after a reload the page was still muted at ${volume}, and M brought the music back at that volume`);
    await checkLetterInTableName(page, waitFor);
    await checkLetterInNameEntry(page, tools);
    log('sound: M typed into the world table\'s name line and into the high-score entry was a letter there and left the sound on');
  } finally {
    await context.close();
    board.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { checkSound };
