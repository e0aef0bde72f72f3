// The world table from the page. On a plain static server the page finds no
// board, shows no world table and says nothing. Served by a real
// quarzo-board (SQLite in a temporary folder, the time check on), a game
// played in a fresh browser profile runs under the board's ticket and
// reports its progress; it ends as the network goes, so the page keeps its
// file and says it waits for the network; once the network is back the file
// is sent and the page says so; its row
// is on the world table and among the player's own with the score the board
// played back, and "watch" on it plays the board's copy of the replay to the
// same score.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const net = require('net');
const crypto = require('crypto');
const { spawn } = require('child_process');
const { sweepToGameOver, LEFT, RIGHT, DOWN } = require('./sweep');

const STATE_PLAY = 1;
const STATE_TITLE = 2;
const NAME = 'world';
const KEYS = { [LEFT]: 'ArrowLeft', [RIGHT]: 'ArrowRight', [DOWN]: 'ArrowDown' };

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.once('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

async function startBoard(board, page, pictures, work, waitFor) {
  const key = path.join(work, 'board.key');
  fs.writeFileSync(key, crypto.randomBytes(32).toString('hex'), { mode: 0o600 });
  const port = await freePort();
  const logFile = path.join(work, 'board.log');
  const out = fs.openSync(logFile, 'w');
  const child = spawn(board, ['--listen', `127.0.0.1:${port}`, '--database', `sqlite:${path.join(work, 'board.db')}`,
    '--key-file', key, '--page', page, '--pictures', pictures], { stdio: ['ignore', out, out] });
  fs.closeSync(out);
  let exited = null;
  child.on('exit', (code, signal) => (exited = signal || code));
  const log = () => fs.readFileSync(logFile, 'utf8');
  await waitFor('the board listening', 60, () => {
    if (exited !== null) throw new Error(`quarzo-board stopped (${exited}):\n${log()}`);
    return log().includes('listening on');
  });
  return { address: `http://127.0.0.1:${port}/`, log, stop: () => exited === null && child.kill() };
}

const submissions = (page) => page.evaluate(() => Module.quarzoSubmissions.state());

async function checkNoBoard(browser, staticAddress, { log, waitFor }) {
  const page = await browser.newPage();
  await page.goto(staticAddress);
  await waitFor('the page to find no board', 60, async () => (await page.evaluate(() => globalThis.Module && Module.quarzoSubmissions && Module.quarzoSubmissions.state().board)) === false);
  const seen = await page.evaluate(() => ({ hidden: document.getElementById('world').hidden, message: document.getElementById('message').textContent }));
  if (!seen.hidden || seen.message) throw new Error(`on a static server the page shows ${JSON.stringify(seen)}`);
  log('world table: on a static server the page finds no board and shows and says nothing of it');
  await page.close();
}

async function playUnderTicket(page, tools) {
  const { waitFor, probe, tap, sleep } = tools;
  await waitFor('the title', 90, async () => (await probe(page)).state === STATE_TITLE);
  await waitFor('a ticket handed to the game', 30, async () => (await submissions(page)).handed);
  await page.keyboard.down('Space');
  await waitFor('level 1', 30, async () => (await probe(page)).state === STATE_PLAY);
  await page.keyboard.up('Space');
  if ((await submissions(page)).handed) throw new Error('the game started without taking its ticket');

  const held = new Set();
  const over = await sweepToGameOver(tools, page, async (directions, firing) => {
    const wanted = new Set(directions.map((direction) => KEYS[direction]).concat(firing ? ['Shift'] : []));
    for (const key of [...held]) if (!wanted.has(key)) await page.keyboard.up(key), held.delete(key);
    for (const key of wanted) if (!held.has(key)) await page.keyboard.down(key), held.add(key);
  });
  if (!over.score) throw new Error('the game ended without points');
  await waitFor('name entry', 30, async () => (await probe(page)).entryRow === 1);
  await sleep(3000);  // the new row slides onto the panel before keys count
  for (const key of NAME) await tap(page, key, 40), await sleep(100);
  // The game ends as the network goes: its file waits for the network.
  await page.setOfflineMode(true);
  await tap(page, 'Enter');
  await waitFor('end of the name entry', 10, async () => (await probe(page)).entryRow === 0);
  return over;
}

async function checkWorldTable(browser, staticAddress, { page: pageDir, pictures, board: boardProgram }, tools) {
  const { log, waitFor } = tools;
  await checkNoBoard(browser, staticAddress, tools);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-world-'));
  const board = await startBoard(boardProgram, pageDir, pictures, work, waitFor);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.goto(board.address);
    const started = Date.now();
    const over = await playUnderTicket(page, tools);
    log(`world table: a game under the board's ticket ended with ${over.score} points at level ${over.level} after ${((Date.now() - started) / 1000).toFixed(0)} s`);

    const offline = await waitFor('what became of the submission offline', 60, async () => (await submissions(page)).status);
    const kept = await submissions(page);
    if (!/waiting for the network/.test(offline) || kept.pending !== 1) throw new Error(`offline the page says "${offline}" with ${kept.pending} files kept`);
    await page.setOfflineMode(false);
    const status = await waitFor('what became of the submission online', 120, async () => {
      const now = await submissions(page);
      return now.status !== offline && !now.pending && now.status;
    });
    if (!/^World table: sent/.test(status)) throw new Error(`the page says "${status}"\n${board.log()}`);
    log(`world table: offline at its end the page said "${offline}", and once online again "${status}"`);
    const row = await waitFor('the row on the world table', 30, () => page.evaluate((name) => {
      const { top, own } = Module.quarzoWorldTable.shown;
      const mine = own.find((each) => each.name === name);
      const listed = [...document.querySelectorAll('#world-rows li')].some((item) => item.textContent.startsWith(`${name} `));
      return mine && top.some((each) => each.id === mine.id) && listed && !document.getElementById('world').hidden && mine;
    }, NAME));
    if (row.score !== over.score || row.level !== over.level) throw new Error(`the board's row ${JSON.stringify(row)} for a game of ${over.score} points at level ${over.level}`);
    log('world table: the row is on the world table and among the player\'s own, with the game\'s score and level');

    const watchStarted = Date.now();
    await page.evaluate(() => (Module.quarzoReplays.result.watched = null));
    const index = await page.evaluate((id) => Module.quarzoWorldTable.shown.top.findIndex((each) => each.id === id), row.id);
    await (await page.$$('#world-rows li button'))[index].click();
    await waitFor('watching the row', 30, () => page.evaluate(() => _quarzoReplayState() === 2));
    await page.keyboard.press('4');
    const watched = await waitFor('the watched replay to end', 300, () => page.evaluate(() => Module.quarzoReplays.result.watched));
    if (!watched.matched || watched.score !== row.score) throw new Error(`the row's replay watched as ${JSON.stringify(watched)}`);
    log(`world table: "watch" played the board's replay to ${watched.score} points in ${((Date.now() - watchStarted) / 1000).toFixed(0)} s`);
  } finally {
    await context.close();
    board.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { checkWorldTable };
