// Games played for the world table, when the page's own server is a board
// (docs/board-api.md). On the title the page asks for a ticket and hands it
// to the game, so the next game runs under the board's seed; while it runs,
// its checkpoints are reported (every 300 frames, when the tab is hidden and
// shown again, and at its end), and its replay file is then sent. A file the
// network did not take waits in the browser's storage and is sent again when
// the network returns, until its ticket expires. With no board (a plain
// static server answers 404) nothing is asked again and nothing is said; a
// game started without a ticket is not sent.
Module.quarzoSubmissions = (() => {
  const REPORT_EVERY = 300;  // frames
  const RETRY_MS = 60000;
  const REPORT_TIMEOUT_MS = 15000;
  const EARLY_RENEWAL_S = 1800;  // a ticket this close to expiring is replaced before a game starts on it
  const KEPT = 'quarzo-world-pending';
  const STATE_IDLE = 0;
  const NOT_A_BOARD = [404, 405, 501];
  const running = () => !!Module.calledRun;
  const listeners = [];
  let board = null;  // unknown, then true or false
  let handed = null;  // { ticket, seed, expires } given to the game for its next game
  let asking = false;
  let lastAsked = -Infinity;
  let game = null;  // the game under way: { ticket, sent: its last reported frame, afterShown }
  const expiries = new Map();  // ticket -> expires, for the games under way and ended
  let reports = Promise.resolve();  // progress reports in order, the submission after them
  const ended = new Map();  // game id -> { ticket, expires }, until its file is made
  let status = '';

  const now = () => Date.now() / 1000;
  const tell = (text) => {
    status = text;
    listeners.forEach((listener) => listener({ status }));
  };

  async function ticket() {
    if (asking || board === false || performance.now() - lastAsked < RETRY_MS) return;
    asking = true;
    lastAsked = performance.now();
    try {
      const response = await fetch('api/tickets', { method: 'POST', cache: 'no-store' });
      if (NOT_A_BOARD.includes(response.status)) board = false;
      if (response.status !== 201) return;
      const answer = await response.json();
      if (typeof answer.ticket !== 'string' || !Number.isInteger(answer.seed) || !Number.isInteger(answer.expires)) return;
      if (!running() || !_quarzoRunUnderTicket(handOverText(answer.ticket), answer.seed)) return;
      handed = answer;
      lastAsked = -Infinity;  // the wait is for failures only: the next game's ticket is asked for at once
      expiries.set(answer.ticket, answer.expires);
      if (board !== true) (board = true), listeners.forEach((listener) => listener({ board }));
    } catch (error) {
      // offline or no answer: asked again later
    } finally {
      asking = false;
    }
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

  function followGame() {
    const progress = JSON.parse(UTF8ToString(_quarzoTicketProgress()));
    if (!progress.ticket) return;
    if (!game || game.ticket !== progress.ticket) {
      game = { ticket: progress.ticket, sent: 0, afterShown: false };
      if (handed && handed.ticket === progress.ticket) handed = null;
    }
    const due = progress.frame >= game.sent + REPORT_EVERY || (game.afterShown && progress.frame > game.sent);
    if (progress.frame > 0 && due) {
      report(game.ticket, progress.frame, progress.checkpoint);
      game.sent = progress.frame;
      game.afterShown = false;
    }
  }

  function visibilityChanged() {
    if (!running() || !game) return;
    if (!document.hidden) {
      game.afterShown = true;
      return;
    }
    const progress = JSON.parse(UTF8ToString(_quarzoTicketProgress()));
    if (progress.ticket !== game.ticket || progress.frame <= game.sent) return;
    report(game.ticket, progress.frame, progress.checkpoint);
    game.sent = progress.frame;
  }

  // The game calls this as a game ends, before its replay is made.
  function gameEnded(id, ticket, last) {
    if (!ticket) return;
    if (game && game.ticket === ticket && last.frame > game.sent) report(ticket, last.frame, last.checkpoint);
    game = null;
    ended.set(id, { ticket, expires: expiries.get(ticket) || 0 });
  }

  // Files waiting for the network, in the browser's storage: [{ expires, file (base64) }].
  function pending() {
    try {
      const list = JSON.parse(localStorage.getItem(KEPT) || '[]');
      return Array.isArray(list) ? list.filter((entry) => entry && entry.expires > now() && typeof entry.file === 'string') : [];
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

  // What became of one file: { row }, { refused: reason } or { later: true }.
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
    if (response.status === 503 || response.status === 429 || response.status >= 500) return { later: true };
    return { refused: typeof answer.error === 'string' ? answer.error : `the board answered ${response.status}` };
  }

  async function place(row) {
    try {
      const response = await fetch('api/table', { cache: 'no-store' });
      const rows = (await response.json()).rows;
      const at = rows.findIndex((each) => each.id === row.id);
      return at < 0 ? '' : ` at place ${at + 1}`;
    } catch (error) {
      return '';
    }
  }

  async function settle(outcome, entry) {
    if (outcome.row) {
      listeners.forEach((listener) => listener({ row: outcome.row }));
      tell(`World table: sent, ${outcome.row.score} points${await place(outcome.row)}.`);
    } else if (outcome.refused) {
      tell(`World table: refused (${outcome.refused}).`);
    } else if (entry) {
      const list = pending();
      list.push(entry);
      tell(keepPending(list) ? 'World table: waiting for the network.' : 'World table: not sent (the browser refused storage).');
    }
  }

  // The replay file of a game that ended (replays.js made it).
  async function recorded(id, bytes) {
    const endedGame = ended.get(id);
    ended.delete(id);
    if (!endedGame) return;
    try {
      await reports;
      await settle(await send(bytes), { expires: endedGame.expires, file: toBase64(bytes) });
    } catch (error) {
      tell(`World table: not sent (${error.message}).`);
    }
  }

  let resending = false;
  async function resend() {
    if (resending) return;
    resending = true;
    try {
      const answered = new Set();
      for (const entry of pending()) {
        const outcome = await send(fromBase64(entry.file));
        if (!outcome.later) answered.add(entry.file), await settle(outcome, null);
      }
      // Files kept while these were sent stay; the expired go.
      keepPending(pending().filter((entry) => !answered.has(entry.file)));
    } finally {
      resending = false;
    }
  }

  Module.quarzoInput.onFrame(() => {
    if (!running()) return;
    followGame();
    const idle = _quarzoReplayState() === STATE_IDLE;
    const stale = handed && handed.expires - now() < EARLY_RENEWAL_S;
    if (idle && (!handed || stale)) ticket();
  });
  document.addEventListener('visibilitychange', visibilityChanged);
  addEventListener('online', () => ((lastAsked = -Infinity), resend()));
  setInterval(() => pending().length && resend(), RETRY_MS);
  resend();

  return {
    gameEnded,
    recorded,
    onChange: (listener) => listeners.push(listener),
    state: () => ({ board, status, handed: !!handed, pending: pending().length }),
  };
})();
