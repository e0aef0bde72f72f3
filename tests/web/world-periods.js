// The world table's three periods on a real quarzo-board whose rows were
// written into its database (the board's clock cannot be set, so the rows
// are dated instead: a year ago, earlier this week where today is not a
// Monday, and today). Each tab asks for its period and lists the top of what
// that period holds, as the board answers it; a tab chosen again asks with
// its own ETag. The player's best row of the period, below the rows listed,
// is told in the line above the table with its place, and the line is gone
// where that row is listed. At 1280 x 800, 780 x 493 and 390 x 844 (a phone
// upright) the tabs are on screen, inside the table and apart from each
// other and from the table's other parts.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { startBoard } = require('./board');

const DAY = 86400;
const PERIODS = ['all', 'today', 'week'];
const SIZES = [
  { width: 1280, height: 800 },
  { width: 780, height: 493 },
  { width: 390, height: 844, isMobile: true, hasTouch: true },
];

// Rows of every period, ids from 1: more than a page in each, so the player's rows fall below it.
function makeRows(now) {
  const today = Math.floor(now / DAY) * DAY;
  const week = (Math.floor(now / DAY) - ((Math.floor(now / DAY) + 3) % 7)) * DAY;
  const rows = [];
  const add = (count, score, date) => {
    for (let i = 0; i < count; ++i) rows.push({ id: rows.length + 1, score: score + i, level: 1 + (i % 9), date: date(i) });
  };
  add(130, 200000, () => now - 400 * DAY);
  if (week + 3600 < today) add(3, 150000, (i) => week + 3600 + i);
  add(105, 100000, (i) => Math.max(today, now - 60 - i));
  const ownOld = { id: rows.length + 1, score: 99000, level: 7, date: now - 400 * DAY };
  const ownToday = { id: rows.length + 2, score: 1234, level: 3, date: Math.max(today, now - 30) };
  rows.push(ownOld, ownToday);
  return { rows, ownOld, ownToday, since: { all: -Infinity, today, week } };
}

const better = (a, b) => a.score !== b.score ? a.score > b.score : a.level !== b.level ? a.level > b.level : a.date !== b.date ? a.date < b.date : a.id < b.id;

function writeRows(database, rows) {
  const values = rows.map((row) => `(${row.id}, 't${row.id}', '${row.id.toString(16).padStart(64, '0')}', 'row ${row.id}', ${row.score}, ` +
    `${row.level}, ${row.date}, '1.0', 'web', X'00')`);
  execFileSync('sqlite3', [database], {
    input: `.timeout 10000\nINSERT INTO runs (id, ticket_id, sha256, name, score, level, date, version, program, replay) VALUES ${values.join(',\n')};\n`,
  });
}

// What the page lists and says for its chosen period.
const listed = (page) => page.evaluate(() => (globalThis.Module && Module.quarzoWorldTable ? {
  period: Module.quarzoWorldTable.shown.period,
  selected: [...document.querySelectorAll('#world-tabs [aria-selected="true"]')].map((tab) => tab.dataset.period),
  ids: [...document.querySelectorAll('#world-rows tr')].map((item) => Number(item.dataset.id)),
  own: [...document.querySelectorAll('#world-rows tr.own')].map((item) => Number(item.dataset.id)),
  best: document.getElementById('world-best').hidden ? null : document.getElementById('world-best').textContent,
} : { ids: [] }));

// The top 100 of a period and the line on the player's best row there (null when it is listed).
function expected(made, period, own) {
  const held = made.rows.filter((row) => row.date >= made.since[period]).sort((a, b) => (better(a, b) ? -1 : 1));
  const top = held.slice(0, 100).map((row) => row.id);
  const best = held.find((row) => own.includes(row.id));
  const place = held.indexOf(best) + 1;
  return { top, best: place > 100 ? `your best: place ${place.toLocaleString('en')}, ${best.score.toLocaleString('en')} points` : null };
}

async function checkTab(page, board, made, own, period, { waitFor }) {
  await page.click(`#world-tabs [data-period="${period}"]`);
  const want = expected(made, period, own);
  const answer = await (await fetch(`${board.address}api/table?period=${period}`)).json();
  const answered = answer.rows.map((row) => row.id);
  if (answered.join() !== want.top.join()) throw new Error(`${period}: the board itself lists ${answered.slice(0, 5).join()}..., not ${want.top.slice(0, 5).join()}...`);
  const seen = await waitFor(`the ${period} tab's rows`, 30, async () => {
    const now = await listed(page);
    return now.period === period && now.ids.join() === want.top.join() && now.best === want.best && now;
  }).catch(async (error) => {
    throw new Error(`${error.message}: the page shows ${JSON.stringify(await listed(page)).slice(0, 400)}; wanted the line ${want.best}`);
  });
  if (seen.selected.join() !== period) throw new Error(`${period}: the tabs selected are ${seen.selected.join()}`);
  const marked = want.top.filter((id) => own.includes(id));
  if (seen.own.join() !== marked.join()) throw new Error(`${period}: the rows marked as the player's are ${seen.own.join()}, not ${marked.join()}`);
  return seen;
}

// Each tab's box on screen, inside the table, apart from the others and from the table's other parts.
async function checkTabsFit(page, size, log) {
  await page.setViewport(size);
  await page.waitForFunction((width) => document.documentElement.clientWidth === width, {}, size.width);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const seen = await page.evaluate(() => {
    const box = (element, name) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { name, left, top, right, bottom };
    };
    const tabs = [...document.querySelectorAll('#world-tabs button')].map((tab) => box(tab, tab.textContent));
    const others = ['world-head', 'world-best', 'world-scroll', 'world-name-form'].map((id) => document.getElementById(id))
      .filter((element) => element.getClientRects().length).map((element) => box(element, `#${element.id}`));
    return { tabs, others, table: box(document.getElementById('world'), 'table') };
  });
  const name = `${size.width} x ${size.height}`;
  const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const inside = (part, area) => part.left >= area.left - 0.5 && part.right <= area.right + 0.5 && part.top >= area.top - 0.5 && part.bottom <= area.bottom + 0.5;
  const screen = { left: 0, top: 0, right: size.width, bottom: size.height };
  for (const [at, tab] of seen.tabs.entries()) {
    if (tab.right - tab.left < 1) throw new Error(`${name}: the tab "${tab.name}" is not shown`);
    if (!inside(tab, screen) || !inside(tab, seen.table)) throw new Error(`${name}: the tab "${tab.name}" runs off the screen or the table: ${JSON.stringify([tab, seen.table])}`);
    for (const other of [...seen.tabs.slice(at + 1), ...seen.others]) {
      if (overlaps(tab, other)) throw new Error(`${name}: the tab "${tab.name}" and ${other.name} overlap: ${JSON.stringify([tab, other])}`);
    }
  }
  const wide = seen.tabs.map((tab) => Math.round(tab.right - tab.left));
  log(`world periods: ${name}: the tabs ${wide.join(', ')} px wide, on screen, inside the table and apart`);
}

async function checkWorldPeriods(browser, { page: pageDir, pictures, board: boardProgram, shots }, tools) {
  const { log, waitFor } = tools;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-periods-'));
  const board = await startBoard(boardProgram, pageDir, pictures, work, waitFor);
  const context = await browser.createBrowserContext();
  try {
    const made = makeRows(Math.floor(Date.now() / 1000));
    writeRows(path.join(work, 'board.db'), made.rows);
    await waitFor('the written rows on the board', 30, async () => (await (await fetch(`${board.address}api/table?period=today`)).json()).rows.length === 100);
    let own = [made.ownOld.id, made.ownToday.id];
    const page = await context.newPage();
    const asked = [];
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (url.pathname === '/api/table' && !url.searchParams.has('offset'))
        asked.push({ period: url.searchParams.get('period'), etag: request.headers()['if-none-match'] || null });
    });
    page.on('response', (response) => {
      const url = new URL(response.url());
      if (url.pathname === '/api/table' && !url.searchParams.has('offset') && response.status() === 200) {
        const entry = asked.slice().reverse().find((each) => each.period === url.searchParams.get('period'));
        if (entry) entry.answered = response.headers().etag;
      }
    });
    await page.evaluateOnNewDocument((ids) => localStorage.setItem('quarzo-world-rows', JSON.stringify(ids)), own);
    await page.setViewport(SIZES[0]);
    await page.goto(board.address);
    await waitFor('the table', 60, async () => (await listed(page)).ids.length === 100);
    if ((await listed(page)).selected.join() !== 'all') throw new Error(`at first the tab selected is ${(await listed(page)).selected.join()}`);
    for (const period of [...PERIODS, 'all']) {
      const seen = await checkTab(page, board, made, own, period, tools);
      log(`world periods: ${period}: ${seen.ids.length} rows as the board holds them, ${seen.best ? `"${seen.best}"` : 'no line on the player\'s best'}`);
      if (shots && period !== 'all') await page.screenshot({ path: path.join(shots, `web-world-${period}.png`) });
    }
    const periods = asked.map((each) => each.period);
    if (PERIODS.some((period) => !periods.includes(period)) || periods.some((period) => !PERIODS.includes(period)))
      throw new Error(`the table was asked for the periods ${periods.join(', ')}`);
    const firstAll = asked.find((each) => each.period === 'all');
    const again = asked[asked.length - 1];
    if (again.period !== 'all' || !firstAll.answered || again.etag !== firstAll.answered)
      throw new Error(`all time chosen again asked with the ETag ${again.etag}, its first answer's was ${firstAll.answered}`);
    log(`world periods: the tabs asked for ${[...new Set(periods)].join(', ')}; all time chosen again asked with its own ETag`);

    // One of today's listed rows the player's: today no line, all time the line on that row.
    const listedToday = expected(made, 'today', []).top[50];
    own = [...own, listedToday];
    await page.evaluate((ids) => localStorage.setItem('quarzo-world-rows', JSON.stringify(ids)), own);
    await page.evaluateOnNewDocument((ids) => localStorage.setItem('quarzo-world-rows', JSON.stringify(ids)), own);
    await page.reload();
    await waitFor('the table after the reload', 60, async () => (await listed(page)).ids.length === 100);
    const all = await checkTab(page, board, made, own, 'all', tools);
    const today = await checkTab(page, board, made, own, 'today', tools);
    if (today.best !== null || !all.best) throw new Error(`with a listed row of today's: today ${today.best}, all time ${all.best}`);
    log(`world periods: with one of today's listed rows the player's, today says nothing more and all time "${all.best}"`);

    await checkTabsFit(page, SIZES[0], log);
    await checkTabsFit(page, SIZES[1], log);
    if (shots) await page.screenshot({ path: path.join(shots, 'web-world-periods-780x493.png') });
    await page.close();
    const phone = await context.newPage();
    await phone.setViewport(SIZES[2]);
    await phone.goto(board.address);
    await waitFor('the table on the phone', 60, async () => (await listed(phone)).ids.length === 100);
    await checkTabsFit(phone, SIZES[2], log);
    if (shots) await phone.screenshot({ path: path.join(shots, 'web-world-periods-upright.png') });
  } catch (error) {
    throw new Error(`${error.message}\nthe board's log ends:\n${board.log().slice(-2000)}`);
  } finally {
    await context.close();
    board.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { checkWorldPeriods };
