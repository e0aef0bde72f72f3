// The world table from the page. On a plain static server the page finds no
// board, shows no world table and says nothing. Served by a real
// quarzo-board (SQLite in a temporary folder, the time check on), in a fresh
// browser profile: at a phone's 390 x 844 and 844 x 390 and at 1280 x 800 the
// table, the picture and every control are on screen and none overlaps
// another; held sideways the table waits behind a button that opens it over
// the picture, pausing the game, and closes it again, resuming it; upright,
// while the game asks for a high-score name, its field is the only name field
// shown, and it shows what the game takes as it is typed ("Zoë" composed
// reads "zo"). Then a game that scores nothing is not sent and nothing is
// said of it, and the line of messages is empty once a game starts. A game
// whose name is left blank in the high-score table ends with no name known,
// and the page asks for one beside the table; given, the game is sent with it,
// the line says its place and the table shows its row, marked as the player's
// and scrolled into view; a page open in another browser lists the row within
// 40 s, without a reload. A game whose name is typed into the
// high-score table ends as the network goes, so the page keeps its file and
// says it waits; once the network is back the file is sent, its row is on the
// world table with the score the board played back, and "watch" on it plays
// the board's copy of the replay to the same score. A third game that enters
// no name is sent with that name without asking. In every game the last
// checkpoint before the game over is reported while its picture shows: sent
// only after it, the report reads as slow play.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { sweepToGameOver, keyboardSteer } = require('./sweep');
const { startBoard } = require('./board');

const STATE_PLAY = 1;
const STATE_TITLE = 2;
const STATE_PAUSED = 5;
const NAME = 'world';

const submissions = (page) => page.evaluate(() => Module.quarzoSubmissions.state());
const DESKTOP = { width: 1280, height: 800 };
const PORTRAIT = { width: 390, height: 844, isMobile: true, hasTouch: true };
const LANDSCAPE = { width: 844, height: 390, isMobile: true, hasTouch: true };
const SENT = /^sent: place \d+( of \d+)?$/;

const shownWorld = (page) => page.evaluate(() => getComputedStyle(document.getElementById('world')).display !== 'none');

async function checkNoBoard(browser, staticAddress, { log, waitFor }) {
  const context = await browser.createBrowserContext();  // storage of its own: other checks run beside it
  const page = await context.newPage();
  await page.goto(staticAddress);
  await waitFor('the page to find no board', 60, async () => (await page.evaluate(() => globalThis.Module && Module.quarzoSubmissions && Module.quarzoSubmissions.state().board)) === false);
  const seen = { shown: await shownWorld(page), message: await page.$eval('#message', (element) => element.textContent) };
  if (seen.shown || seen.message) throw new Error(`on a static server the page shows ${JSON.stringify(seen)}`);
  log('world table: on a static server the page finds no board and shows and says nothing of it');
  await context.close();
}

// Boxes of the picture, the table (null when closed) and every control outside the table.
const parts = (page) => page.evaluate(() => {
  const box = (element, name) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { name, left, top, right, bottom };
  };
  const shown = (element) => element.getBoundingClientRect().width > 0 && getComputedStyle(element).visibility !== 'hidden';
  const world = document.getElementById('world');
  const controls = [...document.querySelectorAll('button, select, input, #stick')].filter((element) => shown(element) && !world.contains(element));
  return {
    picture: box(document.getElementById('screen'), 'canvas'),
    table: shown(world) ? box(world, 'table') : null,
    controls: controls.map((element) => box(element, `#${element.id}`)),
  };
});

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// Everything on screen and apart; an opened table lies over the picture only.
async function checkLayout(page, size, name, log) {
  await page.setViewport(size);
  await new Promise((resolve) => setTimeout(resolve, 300));
  const { picture, table, controls } = await parts(page);
  const all = [picture, ...(table ? [table] : []), ...controls];
  for (const part of all) {
    if (part.left < 0 || part.top < 0 || part.right > size.width + 0.5 || part.bottom > size.height + 0.5)
      throw new Error(`${name}: ${part.name} runs off the screen: ${JSON.stringify(part)}`);
  }
  const overTable = table && table.left >= picture.left && table.right <= picture.right && table.top >= picture.top && table.bottom <= picture.bottom;
  for (const [at, a] of all.entries()) {
    for (const b of all.slice(at + 1)) {
      const opened = overTable && [a, b].includes(table) && [a, b].includes(picture);
      if (!opened && overlaps(a, b)) throw new Error(`${name}: ${a.name} and ${b.name} overlap: ${JSON.stringify([a, b])}`);
    }
  }
  const at = (part) => `${Math.round(part.right - part.left)} x ${Math.round(part.bottom - part.top)}`;
  log(`world table: ${name} ${size.width} x ${size.height}: picture ${at(picture)}, table ${table ? at(table) : 'behind its button'}, ${controls.length} controls, all on screen and apart`);
  return { picture, table, controls };
}

// Plays a game under the board's ticket to its end; with a name, the game
// scores and the name is typed into the high-score table as the network
// goes (its file then waits for the network); with '', it scores and the
// high-score name is left blank; with null, nothing is scored.
async function playUnderTicket(page, tools, name) {
  const { waitFor, probe, tap, sleep } = tools;
  await waitFor('the title', 90, async () => (await probe(page)).state === STATE_TITLE);
  await waitFor('a ticket handed to the game', 30, async () => (await submissions(page)).handed);
  await page.keyboard.down('Space');
  await waitFor('level 1', 90, async () => (await probe(page)).state === STATE_PLAY);
  await page.keyboard.up('Space');
  if ((await submissions(page)).handed) throw new Error('the game started without taking its ticket');

  const ending = { frame: null, lastLook: 0 };
  const whileEnding = async () => {
    const progress = await page.evaluate(() => JSON.parse(UTF8ToString(_quarzoTicketProgress())));
    if (!progress.stopped) return;
    ending.frame = progress.frame;
    ending.lastLook = Date.now();
  };
  const over = await sweepToGameOver(tools, page, keyboardSteer(page), { who: 'world table', whileEnding, scoring: name !== null });
  checkReportedAtGameOver(ending, reportsOf.get(page));
  if (name === null) {
    if (over.score) throw new Error(`a game without firing scored ${over.score}`);
    return over;
  }
  if (!over.score) throw new Error('the game ended without points');
  await waitFor('name entry', 30, async () => (await probe(page)).entryRow > 0);
  await sleep(3000);  // the new row slides onto the panel before keys count
  for (const key of name) await tap(page, key, 40), await sleep(100);
  if (name) await page.setOfflineMode(true);
  await tap(page, 'Enter');
  await waitFor('end of the name entry', 10, async () => (await probe(page)).entryRow === 0);
  return over;
}

// The checkpoint the game over began at, reported before the last look that saw its picture.
function checkReportedAtGameOver({ frame, lastLook }, reports) {
  if (frame === null) throw new Error('play never stopped for the game over');
  if (!reports.some((report) => report.frame === frame && report.at <= lastLook))
    throw new Error(`the checkpoint of frame ${frame} was not reported while the game-over picture showed: ${JSON.stringify(reports.slice(-3))}`);
}

// Each progress report a page sent, with the time it went.
const reportsOf = new WeakMap();
function noteReports(page) {
  const reports = [];
  reportsOf.set(page, reports);
  page.on('request', (request) => {
    if (request.url().endsWith('/api/progress')) reports.push({ ...JSON.parse(request.postData()), at: Date.now() });
  });
}

// The row the last file made, once the page lists it marked as the player's and scrolled into the table's view.
const sentRow = (page, waitFor) => waitFor('the sent row listed, marked and in view', 30, () => page.evaluate(() => {
  const { outcome } = Module.quarzoSubmissions.state();
  const id = outcome && outcome.row && outcome.row.id;
  const { top, own } = Module.quarzoWorldTable.shown;
  const row = own.find((each) => each.id === id);
  const item = document.querySelector(`#world-rows tr[data-id="${id}"]`);
  if (!row || !top.some((each) => each.id === id) || !item || !item.classList.contains('own')) return null;
  const view = document.getElementById('world-scroll').getBoundingClientRect();
  const { top: from, bottom: to } = item.getBoundingClientRect();
  return from >= view.top && to <= view.bottom && { ...row, listedName: item.querySelector('.name').textContent };
}));

const sentId = async (page) => {
  const { outcome } = await submissions(page);
  return outcome && outcome.row ? outcome.row.id : null;
};

// The line once a file other than the one sent before went.
async function waitForSent(page, waitFor, what, before) {
  const status = await waitFor(`${what}: sent`, 120, async () => {
    const now = await submissions(page);
    return !now.pending && SENT.test(now.status) && (await sentId(page)) !== before && now.status;
  }).catch(async (error) => {
    throw new Error(`${error.message}; the page says "${(await submissions(page)).status}"`);
  });
  return status;
}

// The message line said before the game is empty once it starts; the game ends without points and goes nowhere.
async function checkNoPointsNoRow(page, tools) {
  const { log, waitFor, probe, sleep } = tools;
  const runs = [];
  page.on('request', (request) => request.url().endsWith('/api/runs') && runs.push(request.url()));
  await page.evaluate(() => Module.quarzoMessage('This row\'s replay cannot be watched: a message from before.'));
  const started = new Promise((resolve) => {
    const look = async () => ((await probe(page)).state === STATE_PLAY ? resolve() : setTimeout(look, 50));
    look();
  });
  const playing = playUnderTicket(page, tools, null);
  await started;
  await waitFor('the message line cleared by the game', 5, () => page.$eval('#message', (element) => element.textContent === ''));
  await playing;
  await waitFor('the title after the game over', 60, async () => (await probe(page)).state === STATE_TITLE);
  await sleep(3000);  // time enough for a file to be made and sent
  const now = await submissions(page);
  const asking = await page.evaluate(() => document.getElementById('world-name-form').classList.contains('asking'));
  if (runs.length || now.pending || now.status || asking) throw new Error(`a game without points: ${runs.length} sent, ${JSON.stringify(now)}${asking ? ', a name asked for' : ''}`);
  log('world table: the message line was empty once the game started; the game without points was not sent and the page said nothing of it');
}

// Typed into the table's name line: what the game takes, as it is typed.
async function typeIntoNameLine(page, text) {
  await page.click('#world-name');
  const shown = [];
  for (const character of text) {
    await page.keyboard.sendCharacter(character);
    shown.push(await page.$eval('#world-name', (field) => field.value));
  }
  return shown;
}

async function checkAsksForName(page, tools, observer) {
  const { log, waitFor } = tools;
  const over = await playUnderTicket(page, tools, '');
  await waitFor('the page asking for a name', 60, () => page.evaluate(() => document.getElementById('world-name-form').classList.contains('asking')));
  const waiting = await submissions(page);
  if (waiting.pending !== 1 || waiting.name) throw new Error(`asking for a name: ${JSON.stringify(waiting)}`);
  const typed = await typeIntoNameLine(page, 'As#ked');
  if (typed.join() !== 'a,as,as,ask,aske,asked') throw new Error(`"As#ked" typed read ${typed.join(', ')}`);
  await page.keyboard.press('Enter');
  const status = await waitForSent(page, waitFor, 'the named game', null);
  const sentAt = Date.now();
  const row = await sentRow(page, waitFor);
  if (row.name !== 'asked' || row.score !== over.score) throw new Error(`the asked-for name sent as ${JSON.stringify(row)}`);
  log(`world table: a game whose high-score name was left blank asked for one; "As#ked" typed read "${typed.join('", "')}", was sent as "asked" and the line says "${status}"`);

  await waitFor('the row in the page open in another browser', 40, () => observer.evaluate((id) =>
    Module.quarzoWorldTable.shown.top.some((each) => each.id === id) && !!document.querySelector(`#world-rows tr[data-id="${id}"]`), row.id));
  log(`world table: a page open in another browser listed the row ${((Date.now() - sentAt) / 1000).toFixed(0)} s after it was made, without a reload`);
}

async function checkOfflineGameAndWatch(page, tools) {
  const { log, waitFor } = tools;
  const started = Date.now();
  const before = await sentId(page);
  const over = await playUnderTicket(page, tools, NAME);
  log(`world table: a game under the board's ticket ended with ${over.score} points at level ${over.level} after ${((Date.now() - started) / 1000).toFixed(0)} s`);
  const offline = await waitFor('what became of the submission offline', 60, async () => (await submissions(page)).status.startsWith('waiting') && (await submissions(page)).status);
  const kept = await submissions(page);
  if (kept.pending !== 1) throw new Error(`offline the page says "${offline}" with ${kept.pending} files kept`);
  await page.setOfflineMode(false);
  const status = await waitForSent(page, waitFor, 'the kept game once online', before);
  const row = await sentRow(page, waitFor);
  if (row.name !== NAME || row.score !== over.score || row.level !== over.level) throw new Error(`the board's row ${JSON.stringify(row)} for a game of ${over.score} points at level ${over.level}`);
  log(`world table: offline at its end the page said "${offline}", and once online again "${status}"; the row is listed as the player's with the game's score and level`);

  const watchStarted = Date.now();
  await page.evaluate(() => (Module.quarzoReplays.result.watched = null));
  await page.click(`#world-rows tr[data-id="${row.id}"] button.watch`);
  await waitFor('watching the row', 30, () => page.evaluate(() => _quarzoReplayState() === 2));
  await page.keyboard.press('4');
  const watched = await waitFor('the watched replay to end', 300, () => page.evaluate(() => Module.quarzoReplays.result.watched));
  if (!watched.matched || watched.score !== row.score) throw new Error(`the row's replay watched as ${JSON.stringify(watched)}`);
  log(`world table: "watch" played the board's replay to ${watched.score} points in ${((Date.now() - watchStarted) / 1000).toFixed(0)} s`);
}

async function checkRememberedName(page, tools) {
  const { log, waitFor } = tools;
  const before = await sentId(page);
  await playUnderTicket(page, tools, '');
  await waitForSent(page, waitFor, 'a game left without a name', before);
  const asked = await page.evaluate(() => document.getElementById('world-name-form').classList.contains('asking'));
  const row = await sentRow(page, waitFor);
  if (asked || row.name !== NAME || row.listedName !== NAME) throw new Error(`a game left without a name went as ${JSON.stringify(row)}${asked ? ', asked for a name' : ''}`);
  log(`world table: a game whose high-score name was left blank was sent without asking, with "${NAME}", the name last typed into the high-score table`);
}

// A phone held sideways: the button opens the table over the picture and pauses the game; again, it closes it and resumes.
async function checkSideways(page, tools) {
  const { log, waitFor, probe } = tools;
  const { picture, controls } = await checkLayout(page, LANDSCAPE, 'sideways, closed', log);
  const opener = controls.find((control) => control.name === '#world-open');
  if (!opener) throw new Error('sideways: no button for the table');
  await waitFor('a ticket handed to the game', 30, async () => (await submissions(page)).handed);
  await tap(page, picture);
  await waitFor('a game started by a tap', 30, async () => (await probe(page)).state === STATE_PLAY);
  await tap(page, opener);
  await waitFor('the table open and the game paused', 30, async () => (await shownWorld(page)) && (await probe(page)).state === STATE_PAUSED);
  await checkLayout(page, LANDSCAPE, 'sideways, opened', log);
  await tap(page, opener);
  await waitFor('the table closed and the game resumed', 30, async () => !(await shownWorld(page)) && (await probe(page)).state === STATE_PLAY);
  log('world table: sideways, its button opened the table over the picture and paused the game, and closed it and resumed the game');
}

// Upright, the game's high-score name field is the only name field shown, and
// a word the keyboard composes reads as the game takes it.
async function checkOneNameField(phone, { log, waitFor, probe, tap: press }) {
  await waitFor('the title', 90, async () => (await probe(phone)).state === STATE_TITLE);
  await phone.evaluate(() => _quarzoTestEndGame(500));
  await waitFor('the name field', 30, () => phone.evaluate(() => !document.getElementById('name-form').hidden));
  const shown = await phone.evaluate(() => ['name-field', 'world-name'].filter((id) => document.getElementById(id).getClientRects().length > 0));
  if (shown.join() !== 'name-field') throw new Error(`upright, the name fields shown: ${shown.join(', ')}`);
  const client = await phone.target().createCDPSession();
  await client.send('Input.imeSetComposition', { text: 'Zoë', selectionStart: 3, selectionEnd: 3 });
  const composed = await phone.$eval('#name-field', (field) => field.value);
  await client.send('Input.insertText', { text: '' });
  await client.detach();
  if (composed !== 'zo') throw new Error(`"Zoë" composed reads "${composed}" in the name field`);
  await press(phone, 'Enter');
  await waitFor('the name field closed', 30, () => phone.evaluate(() => document.getElementById('name-form').hidden));
  log('world table: upright, the high-score name field was the only name field shown, and "Zoë" composed in it read "zo"');
}

const tap = (page, part) => page.touchscreen.tap((part.left + part.right) / 2, (part.top + part.bottom) / 2);

async function openOnPhone(context, address, waitFor, rows) {
  const phone = await context.newPage();
  await phone.setViewport(PORTRAIT);
  await phone.goto(address);
  await waitFor('the table on the phone', 60, async () => (await shownWorld(phone)) && (await phone.evaluate(() => Module.quarzoWorldTable.shown.top.length)) === rows);
  return phone;
}

// The table at each size, for docs/screenshots, sideways opened over the title.
async function screenshots(page, context, address, { waitFor }, shots) {
  await page.screenshot({ path: path.join(shots, 'web-world.png') });
  const rows = await page.evaluate(() => Module.quarzoWorldTable.shown.top.length);
  const phone = await openOnPhone(context, address, waitFor, rows);
  await phone.screenshot({ path: path.join(shots, 'web-world-upright.png') });
  await phone.setViewport(LANDSCAPE);
  await waitFor('the table\'s button', 10, () => phone.evaluate(() => document.getElementById('world-open').getBoundingClientRect().width > 0));
  await phone.evaluate(() => Module.quarzoWorldTable.open());
  await phone.screenshot({ path: path.join(shots, 'web-world-sideways.png') });
  await phone.close();
}

async function checkWorldTable(browser, staticAddress, { page: pageDir, pictures, board: boardProgram, shots }, tools) {
  const { log, waitFor } = tools;
  await checkNoBoard(browser, staticAddress, tools);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-world-'));
  const board = await startBoard(boardProgram, pageDir, pictures, work, waitFor);
  const context = await browser.createBrowserContext();
  try {
    const phone = await openOnPhone(context, board.address, waitFor, 0);
    await checkLayout(phone, PORTRAIT, 'upright', log);
    await checkOneNameField(phone, tools);
    await checkSideways(phone, tools);
    await phone.close();

    const page = await context.newPage();
    noteReports(page);
    await page.setViewport(DESKTOP);
    await page.goto(board.address);
    await waitFor('the table', 60, () => shownWorld(page));
    await checkLayout(page, DESKTOP, 'desktop', log);
    const elsewhere = await browser.createBrowserContext();  // another browser, with storage of its own
    const observer = await elsewhere.newPage();
    await observer.setViewport(DESKTOP);
    await observer.goto(board.address);
    await waitFor('the table in the other browser', 60, () => shownWorld(observer));
    await checkNoPointsNoRow(page, tools);
    await checkAsksForName(page, tools, observer);
    await elsewhere.close();
    await checkOfflineGameAndWatch(page, tools);
    await checkRememberedName(page, tools);
    if (shots) await screenshots(page, context, board.address, tools, shots);
  } catch (error) {
    throw new Error(`${error.message}\nthe board's log ends:\n${board.log().slice(-4000)}`);
  } finally {
    await context.close();
    board.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { checkWorldTable };
