// Games played for the world table, when the page's own server is a board
// (docs/board-api.md). On the title the page asks for a ticket and hands it to
// the game, so the next game runs under the board's seed. While it runs, its
// checkpoints are reported: the first, then every 300 frames; the last one
// reached when the game pauses, the tab is hidden or the game over begins, and
// the first after the pause ends or the tab is shown again (the board frames
// each gap with them); and the last as the game ends. Its replay file is then
// kept in the browser's storage until the board answers finally: sent (200,
// 201) or refused (any other 4xx); a busy board (429, 5xx) or no network keeps
// it, to be sent again, up to four hours past its ticket's expiry (the board
// takes a game started in time until then). Every file goes with a name: the
// one typed with it into the high-score table, else the last name typed in this
// browser; with none known yet the file waits while the page asks. With no
// board (a plain static server answers 404) nothing is asked again and nothing
// is said; a game started without a ticket is not sent, nor one without points
// (it makes no row). The board takes a game
// only if it begins within two minutes of its ticket's issue, so the game holds
// a ticket a minute at most: one asked for 40 s ago is replaced, and one 50 s
// old is taken back if no fresh one came (the next game then runs under none).
Module.quarzoSubmissions = (() => {
  const REPORT_EVERY = 300;  // frames
  const RETRY_MS = 60000;
  const REPORT_TIMEOUT_MS = 15000;
  const EARLY_RENEWAL_S = 1800;  // a ticket this close to expiring is replaced before a game starts on it
  const GRACE_S = 4 * 3600;  // a file is taken this long after its ticket's expiry
  const TICKET_RENEWAL_MS = 40000;
  const TICKET_WITHDRAWAL_MS = 50000;
  const KEPT = 'quarzo-world-pending';
  const NAME = 'quarzo-player-name';
  const MAX_NAME = 25;
  const STATE_IDLE = 0;
  const NOT_A_BOARD = [404, 405, 501];
  const running = () => !!Module.calledRun;
  const listeners = [];
  let board = null;  // unknown, then true or false
  let handed = null;  // { ticket, seed, expires } given to the game for its next game
  let handedAt = 0;  // when it was asked for (performance.now: it counts from the asking)
  let asking = false;
  let lastAsked = -Infinity;
  // The game under way: { ticket, sent: its last reported frame, stopped, afterGap }.
  let game = null;
  const expiries = new Map();  // ticket -> expires, for the games under way and ended
  let reports = Promise.resolve();  // progress reports in order, the submissions after them
  const ended = new Map();  // game id -> { expires, name }, until its file is made
  let status = '';
  let lastOutcome = null;  // what became of the last file answered, for the page's tests
  let memoryName = '';  // the remembered name where the browser refuses storage

  const now = () => Date.now() / 1000;
  const changed = (change) => listeners.forEach((listener) => listener(change));
  const tell = (text) => {
    status = text;
    changed({ status });
  };

  // The last name typed in this browser: '' for none yet.
  function playerName() {
    try {
      return localStorage.getItem(NAME) || memoryName;
    } catch (error) {
      return memoryName;
    }
  }

  // A name as the game would have typed it: its characters only, lower case, at most 25, no trailing blanks.
  function typable(text) {
    let name = '';
    for (const character of String(text)) {
      const code = Module.quarzoInput.typedCharacter(character);
      if (code >= 0x20 && name.length < MAX_NAME) name += String.fromCharCode(code);
    }
    return name.trimEnd();
  }

  function rememberName(text) {
    const name = typable(text);
    if (!name || name === playerName()) return;
    memoryName = name;
    try {
      localStorage.setItem(NAME, name);
    } catch (error) {
      // remembered while the page is open
    }
    changed({ name });
    resend();
  }

  async function ticket() {
    if (asking || board === false || performance.now() - lastAsked < RETRY_MS) return;
    asking = true;
    const askedAt = performance.now();
    lastAsked = askedAt;
    try {
      const response = await fetch('api/tickets', { method: 'POST', cache: 'no-store' });
      if (NOT_A_BOARD.includes(response.status)) board = false;
      if (response.status !== 201) return;
      const answer = await response.json();
      if (typeof answer.ticket !== 'string' || !Number.isInteger(answer.seed) || !Number.isInteger(answer.expires)) return;
      if (performance.now() - askedAt >= TICKET_WITHDRAWAL_MS) {
        lastAsked = -Infinity;  // too old already: asked again at once
        return;
      }
      if (!running() || !_quarzoRunUnderTicket(handOverText(answer.ticket), answer.seed)) return;
      handed = answer;
      handedAt = askedAt;
      lastAsked = -Infinity;  // the wait is for failures only: the next game's ticket is asked for at once
      expiries.set(answer.ticket, answer.expires);
      if (board !== true) (board = true), changed({ board });
    } catch (error) {
      // offline or no answer: asked again later
    } finally {
      asking = false;
    }
  }

  // A ticket held too long is taken back before a game can start under it.
  function withdrawAged() {
    if (!handed || performance.now() - handedAt < TICKET_WITHDRAWAL_MS) return;
    if (_quarzoRunUnderTicket(handOverText(''), 0)) handed = null;
  }

  // Text into the game's buffer for the next call, as a C string.
  function handOverText(text) {
    const bytes = new TextEncoder().encode(`${text}\0`);
    const at = _quarzoReplayBuffer(bytes.length);
    HEAPU8.set(bytes, at);
    return at;
  }

  // A report that found no network is lost: the board notes its own clock as reports arrive.
  function report(ticket, frame, checkpoint) {
    const body = JSON.stringify({ ticket, frame, checkpoint });
    const signal = globalThis.AbortSignal && AbortSignal.timeout ? AbortSignal.timeout(REPORT_TIMEOUT_MS) : undefined;
    const headers = { 'Content-Type': 'application/json' };
    reports = reports.then(() => fetch('api/progress', { method: 'POST', headers, body, cache: 'no-store', signal }).catch(() => {}));
  }

  // The last checkpoint reached, unless it went already.
  function reportLast(progress) {
    if (progress.frame <= game.sent) return;
    report(game.ticket, progress.frame, progress.checkpoint);
    game.sent = progress.frame;
  }

  const progressNow = () => JSON.parse(UTF8ToString(_quarzoTicketProgress()));

  function followGame() {
    const progress = progressNow();
    if (!progress.ticket) return;
    if (!game || game.ticket !== progress.ticket) {
      game = { ticket: progress.ticket, sent: 0, stopped: false, afterGap: false };
      if (handed && handed.ticket === progress.ticket) handed = null;
    }
    if (progress.stopped !== game.stopped) {
      game.stopped = progress.stopped;
      if (game.stopped) reportLast(progress);
      else game.afterGap = true;
    }
    const due = game.sent === 0 || progress.frame >= game.sent + REPORT_EVERY || game.afterGap;
    if (progress.frame > game.sent && due) {
      reportLast(progress);
      game.afterGap = false;
    }
  }

  function visibilityChanged() {
    if (running() && !document.hidden) withdrawAged();  // a hidden tab's frames stopped: no check ran meanwhile
    if (!running() || !game) return;
    if (!document.hidden) {
      game.afterGap = true;
      return;
    }
    const progress = progressNow();
    if (progress.ticket === game.ticket) reportLast(progress);
  }

  // The game calls this as a game ends, before its replay is made, with the
  // name it entered into the high-score table ('' for none).
  function gameEnded(id, ticket, last, name) {
    if (name) rememberName(name);
    if (!ticket) return;
    if (game && game.ticket === ticket) reportLast(last);
    game = null;
    ended.set(id, { expires: expiries.get(ticket) || 0, name });
  }

  // Files waiting for an answer, in the browser's storage: [{ expires, file (base64), named }].
  function pending() {
    try {
      const list = JSON.parse(localStorage.getItem(KEPT) || '[]');
      return Array.isArray(list) ? list.filter((entry) => entry && entry.expires + GRACE_S > now() && typeof entry.file === 'string') : [];
    } catch (error) {
      return [];
    }
  }

  function keepPending(list) {
    try {
      if (list.length) localStorage.setItem(KEPT, JSON.stringify(list));
      else localStorage.removeItem(KEPT);
      return true;
    } catch (error) {
      return false;
    }
  }

  const toBase64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

  // The file made again with the player's name in its header; null when the game cannot.
  function named(bytes, name) {
    const text = new TextEncoder().encode(`${name}\0`);
    const at = _quarzoReplayBuffer(text.length + bytes.length);
    HEAPU8.set(text, at);
    HEAPU8.set(bytes, at + text.length);
    const size = _quarzoNameReplayFile(at, at + text.length, bytes.length);
    return size ? HEAPU8.slice(_quarzoMadeReplayFile(), _quarzoMadeReplayFile() + size) : null;
  }

  function scoreOf(bytes) {
    const at = _quarzoReplayBuffer(bytes.length);
    HEAPU8.set(bytes, at);
    return JSON.parse(UTF8ToString(_quarzoOpenReplay(at, bytes.length))).score;
  }

  // What became of one file: { row, place, of }, { refused: reason } or { later: true }.
  async function send(bytes) {
    let response;
    try {
      response = await fetch('api/runs', { method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body: bytes, cache: 'no-store' });
    } catch (error) {
      return { later: true };
    }
    let answer = {};
    try {
      answer = await response.json();
    } catch (error) {
      // a body that is not the board's
    }
    if (response.status === 200 || response.status === 201) return { row: answer };
    if (response.status === 429 || response.status >= 500) return { later: true };
    return { refused: typeof answer.error === 'string' ? answer.error : `the board answered ${response.status}` };
  }

  // The row's place and the table's size as the board answered, else its place among the top rows if there.
  async function placeOf(row) {
    const known = (value) => Number.isSafeInteger(value) && value > 0;
    if (known(row.place)) return { place: row.place, of: known(row.of) ? row.of : null };
    try {
      const response = await fetch('api/table', { cache: 'no-store' });
      const at = (await response.json()).rows.findIndex((each) => each.id === row.id);
      return { place: at < 0 ? null : at + 1, of: null };
    } catch (error) {
      return { place: null, of: null };
    }
  }

  function sentText({ place, of }, row) {
    if (!place) return `sent: ${row.score} points, below the top 100`;
    return of ? `sent: place ${place} of ${of}` : `sent: place ${place}`;
  }

  async function settle(outcome) {
    lastOutcome = outcome;
    if (outcome.row) {
      const where = await placeOf(outcome.row);
      changed({ row: outcome.row, place: where.place });
      tell(sentText(where, outcome.row));
    } else if (outcome.refused) {
      changed({ refused: outcome.refused });
      tell(`refused: ${outcome.refused}`);
    } else {
      tell('waiting: the game is kept and sent again when the network and the board take it');
    }
  }

  // The replay file of a game that ended (replays.js made it): kept first, then sent.
  async function recorded(id, bytes) {
    const endedGame = ended.get(id);
    ended.delete(id);
    if (!endedGame || scoreOf(bytes) === 0) return;  // no row to make: nothing sent, nothing said
    const list = pending();
    list.push({ expires: endedGame.expires, file: toBase64(bytes), named: !!endedGame.name });
    if (!keepPending(list)) {
      tell('not sent: the browser refused storage');
      return;
    }
    await reports;
    await resend();
  }

  // Sends the kept files in turn, each named first; drops those the board answered finally.
  let resending = null;
  function resend() {
    if (!resending) resending = sendKept().finally(() => (resending = null));
    else resending = resending.then(() => sendKept());  // a file kept meanwhile goes too
    return resending;
  }

  async function sendKept() {
    const answered = new Set();
    const renamed = new Map();
    for (const entry of pending()) {
      let bytes = fromBase64(entry.file);
      if (!entry.named) {
        const name = playerName();
        if (!name) {
          changed({ asking: true });
          tell('name the game to send it');
          continue;
        }
        bytes = named(bytes, name);
        if (!bytes) {
          answered.add(entry.file);  // a file this page cannot read again: no board would take it
          continue;
        }
        renamed.set(entry.file, toBase64(bytes));
      }
      const outcome = await send(bytes);
      if (!outcome.later) answered.add(entry.file);
      await settle(outcome);
    }
    // Files kept while these were sent stay; the expired go; those named are kept named.
    keepPending(pending().filter((entry) => !answered.has(entry.file)).map((entry) =>
      renamed.has(entry.file) ? Object.assign({}, entry, { file: renamed.get(entry.file), named: true }) : entry));
    if (!pending().some((entry) => !entry.named)) changed({ asking: false });
  }

  let started = false;
  Module.quarzoInput.onFrame(() => {
    if (!running()) return;
    if (!started) (started = true), resend();  // what an earlier visit kept
    followGame();
    withdrawAged();
    const idle = _quarzoReplayState() === STATE_IDLE;
    const stale = handed && (handed.expires - now() < EARLY_RENEWAL_S || performance.now() - handedAt >= TICKET_RENEWAL_MS);
    if (idle && (!handed || stale)) ticket();
  });
  document.addEventListener('visibilitychange', visibilityChanged);
  addEventListener('online', () => ((lastAsked = -Infinity), resend()));
  setInterval(() => pending().length && resend(), RETRY_MS);

  return {
    gameEnded,
    recorded,
    resend,
    rememberName,
    typable,
    playerName,
    onChange: (listener) => listeners.push(listener),
    state: () => ({ board, status, handed: !!handed, pending: pending().length, outcome: lastOutcome, name: playerName() }),
  };
})();
