// What the page sends a board, against a fake board beside the static page
// that notes every progress report and answers each submitted file as its
// bytes ask. A ticket held for the next game is replaced once 40 s old and
// taken back at 50 s when no fresh one came. A game under its ticket reports its first checkpoint (frame
// 60), the last one reached as it pauses and the first after the pause, the
// last before the tab is hidden and the first after it is shown. Kept files
// stay until the board answers finally: sent (with the answer's place, or
// the one found on the table) and refused files go, a busy board (429, 5xx)
// and no network keep them, a file past its ticket's expiry is still sent
// within four hours of it and dropped unsent after.
'use strict';
const { serve } = require('./server');

const STATE_PLAY = 1;
const STATE_TITLE = 2;
const STATE_PAUSED = 5;
const HOUR = 3600;
const KEPT = 'quarzo-world-pending';
const TICKET_RENEWAL_MS = 40000;
const TICKET_WITHDRAWAL_MS = 50000;

function fakeBoard() {
  // holdTickets: ticket requests wait in held until releaseTickets().
  const noted = { reports: [], runs: [], tickets: [], holdTickets: false, held: [] };
  const now = () => Math.floor(Date.now() / 1000);
  const row = (id, extra) => ({ id, name: 'x', score: 5, level: 1, date: now(), version: 'test', sha256: '0'.repeat(64), ...extra });
  const answer = (response, status, body, headers = {}) =>
    response.writeHead(status, { 'Content-Type': 'application/json', ...headers }).end(body === undefined ? '' : JSON.stringify(body));
  // A submitted file's first word is the answer it asks for.
  const runAnswers = {
    201: (response) => answer(response, 201, row(7, { place: 3, of: 7 })),
    'old-201': (response) => answer(response, 201, row(42)),
    503: (response) => answer(response, 503, { error: 'the board is busy; try again later' }, { 'Retry-After': '5' }),
    429: (response) => answer(response, 429, { error: 'too many requests; try again in a minute' }, { 'Retry-After': '60' }),
    500: (response) => answer(response, 500, { error: 'internal' }),
    400: (response) => answer(response, 400, { error: 'damaged tape' }),
    409: (response) => answer(response, 409, { error: 'ticket expired' }),
    network: (response) => response.socket.destroy(),
  };
  const api = (request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const body = Buffer.concat(chunks).toString('latin1');
      const url = new URL(request.url, 'http://127.0.0.1');
      if (url.pathname === '/api/tickets') {
        const ticket = `1.${noted.tickets.length + 1}.1000.${now()}.${now() + 6 * HOUR}.mac`;
        noted.tickets.push(ticket);
        const issue = () => answer(response, 201, { ticket, seed: 1000, expires: now() + 6 * HOUR });
        return noted.holdTickets ? noted.held.push(issue) : issue();
      }
      if (url.pathname === '/api/progress') {
        noted.reports.push({ ...JSON.parse(body), at: Date.now() });
        return answer(response, 204);
      }
      if (url.pathname === '/api/runs') {
        noted.runs.push(body);
        return runAnswers[body.split(' ')[0]](response);
      }
      if (url.pathname === '/api/table') return answer(response, 200, { rows: [row(41), row(42)] });
      if (url.pathname === '/api/rows') return answer(response, 200, { rows: [] });
      return answer(response, 404, { error: 'no such resource' });
    });
  };
  const releaseTickets = () => {
    noted.holdTickets = false;
    noted.held.splice(0).forEach((issue) => issue());
  };
  return { api, noted, releaseTickets };
}

// The page's clock (performance.now, which the page times a ticket by) moved on at will.
const installSkippingClock = (page) => page.evaluateOnNewDocument(() => {
  const real = performance.now.bind(performance);
  let skipped = 0;
  performance.now = () => real() + skipped;
  globalThis.quarzoTestClock = { skip: (ms) => (skipped += ms) };
});

// On the title: the ticket asked for 40 s ago is replaced; while its
// replacement is held, it is taken back at 50 s; the replacement, once it
// comes, is the next game's. Returns that ticket.
async function checkTicketAge(page, board, { log, waitFor, probe }) {
  const { noted } = board;
  const handed = async () => (await page.evaluate(() => Module.quarzoSubmissions.state())).handed;
  const skip = (ms) => page.evaluate((by) => globalThis.quarzoTestClock.skip(by), ms);
  await waitFor('the title', 90, async () => (await probe(page)).state === STATE_TITLE);
  await waitFor('a ticket handed to the game', 30, handed);
  const issued = noted.tickets.length;
  noted.holdTickets = true;
  await skip(TICKET_RENEWAL_MS + 1000);
  await waitFor('a fresh ticket asked for', 30, () => noted.tickets.length === issued + 1);
  if (!(await handed())) throw new Error('the ticket was taken back before it was 50 s old');
  await skip(TICKET_WITHDRAWAL_MS - TICKET_RENEWAL_MS);
  await waitFor('the old ticket taken back', 30, async () => !(await handed()));
  board.releaseTickets();
  await waitFor('the fresh ticket handed to the game', 30, handed);
  log(`submissions: a ticket 41 s old replaced, taken back at 51 s while its replacement was held, the replacement handed on`);
  return noted.tickets[noted.tickets.length - 1];
}

async function checkReports(page, noted, { log, waitFor, probe, tap, sleep }) {
  const progress = () => page.evaluate(() => JSON.parse(UTF8ToString(_quarzoTicketProgress())));
  const frames = () => noted.reports.map((each) => each.frame);
  const expectFrames = async (want, what) => {
    await waitFor(`${what}: reports of frames ${want}`, 60, () => frames().join() === want.join()).catch(() => {
      throw new Error(`${what}: reports of frames ${frames()}, not ${want}`);
    });
  };
  await waitFor('the title', 90, async () => (await probe(page)).state === STATE_TITLE);
  await waitFor('a ticket handed to the game', 30, () => page.evaluate(() => Module.quarzoSubmissions.state().handed));
  await page.keyboard.down('Space');
  await waitFor('level 1', 90, async () => (await probe(page)).state === STATE_PLAY);
  await page.keyboard.up('Space');
  await expectFrames([60], 'the first checkpoint');

  await waitFor('frame 120', 60, async () => (await progress()).frame >= 120);
  await tap(page, 'F8');
  await waitFor('the pause', 30, async () => (await probe(page)).state === STATE_PAUSED);
  const paused = await progress();
  if (!paused.stopped || paused.frame >= 300) throw new Error(`paused: ${JSON.stringify(paused)}`);
  await expectFrames([60, paused.frame], 'a pause');
  await sleep(1000);
  await tap(page, 'F8');
  await waitFor('the end of the pause', 30, async () => (await probe(page)).state === STATE_PLAY);
  await expectFrames([60, paused.frame, paused.frame + 60], 'after the pause');

  await waitFor('two checkpoints more', 60, async () => (await progress()).frame >= paused.frame + 180);
  const setHidden = (hidden) => page.evaluate((value) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const hidden = (await progress()).frame;
  await expectFrames([60, paused.frame, paused.frame + 60, hidden], 'a hidden tab');
  await setHidden(false);
  await expectFrames([60, paused.frame, paused.frame + 60, hidden, hidden + 60], 'the tab shown again');
  log(`submissions: reports at frames ${frames()}: the first checkpoint, around a pause and around a hidden tab`);
}

// Files put straight into the page's storage, each answered as its first word asks.
async function checkKeptFiles(page, noted, { log, waitFor }) {
  const now = Date.now() / 1000;
  const keep = (files) => page.evaluate((kept, entries) => {
    localStorage.setItem(kept, JSON.stringify(entries.map(([text, expires]) => ({ expires, file: btoa(text), named: true }))));
    return Module.quarzoSubmissions.resend();
  }, KEPT, files);
  const left = () => page.evaluate((kept) => JSON.parse(localStorage.getItem(kept) || '[]').map((entry) => atob(entry.file)), KEPT);
  const status = () => page.evaluate(() => Module.quarzoSubmissions.state().status);

  for (const [text, want] of [['201', 'sent: place 3 of 7'], ['old-201', 'sent: place 2'], ['400', 'refused: damaged tape']]) {
    await keep([[text, now + HOUR]]);
    const said = await status();
    if (said !== want || (await left()).length) throw new Error(`a file answered ${text}: the page says "${said}" and keeps ${await left()}`);
  }
  const cases = [
    ['201 expired three hours ago', now - 3 * HOUR, false],
    ['503', now + HOUR, true],
    ['429', now + HOUR, true],
    ['500', now + HOUR, true],
    ['network', now + HOUR, true],
    ['409', now + HOUR, false],
    ['503 expired three hours ago', now - 3 * HOUR, true],
    ['503 expired five hours ago', now - 5 * HOUR, false],
  ];
  noted.runs.length = 0;
  await keep(cases.map(([text, expires]) => [text, expires]));
  const kept = await left();
  const wantKept = cases.filter(([, , stays]) => stays).map(([text]) => text);
  if (kept.join('|') !== wantKept.join('|')) throw new Error(`kept after the answers: ${kept.join('|')}, not ${wantKept.join('|')}`);
  if (noted.runs.some((body) => body.includes('five hours'))) throw new Error('a file five hours past its expiry was sent');
  if (!(await status()).startsWith('waiting')) throw new Error(`the page says "${await status()}" with files waiting`);
  const unsent = cases.filter(([text]) => !text.includes('five hours') && !noted.runs.includes(text));
  if (unsent.length) throw new Error(`never sent: ${unsent.map(([text]) => text).join('|')}`);
  log(`submissions: ${cases.length + 3} kept files answered 201 (with a place and without), 4xx, 429, 5xx and no network, up to four hours past their expiry, kept or dropped as they should`);
}

async function checkSubmissions(browser, dist, tools) {
  const board = fakeBoard();
  const server = await serve(dist, 0, { api: board.api });
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await installSkippingClock(page);
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const ticket = await checkTicketAge(page, board, tools);
    await checkReports(page, board.noted, tools);
    const others = board.noted.reports.filter((report) => report.ticket !== ticket);
    if (others.length) throw new Error(`the game ran under another ticket than the last one handed: ${JSON.stringify(others[0])}`);
    await checkKeptFiles(page, board.noted, tools);
  } finally {
    await context.close();
    server.close();
  }
}

module.exports = { checkSubmissions };
