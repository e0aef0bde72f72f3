// The world table as a leaderboard, once the page's server turned out to be a
// board: its top 100 (place, name, score, level, the program that played it
// where the board says, how long ago), the rows this browser sent marked as
// the player's own (the ids the board gave its submissions, kept in the
// browser's storage) and listed below when they are further down, each with
// "watch", which fetches the row's replay and plays it with the page's replay
// player. Three tabs choose the period (today, this week, all time; all time
// until another is chosen, for as long as the page is open), each table read
// with an ETag of its own. Above the rows, one line tells the player's best
// row of the period and its place when it is further down than the rows
// listed (found by halving the range of places, a row at a time). Under it,
// one line with the name the games are sent with, which
// asks for one when a game waits for it. While shown it is read again every
// 30 s (a 304 to the last answer's ETag: nothing changed), and in full after
// each game answered, when it scrolls to the game's row; the line on that
// game then tells its place among the rows shown.
// Where the layout puts the table behind a button (a phone held sideways),
// the button opens it over the picture, pausing a game in play, and closes it.
Module.quarzoWorldTable = (() => {
  const OWN = 'quarzo-world-rows';
  const MAX_OWN = 100;
  const STATE_IDLE = 0;
  const PLAY = { PLAYING: 1, PAUSED: 2 };
  const MINUTE = 60;
  const HOUR = 3600;
  const DAY = 86400;
  const REFRESH_MS = 30000;
  const TOP = 100;  // the rows the board lists
  const element = (id) => document.getElementById(id);
  const [panel, statusLine, scroller, topBody, ownBody, ownTitle, nameForm, nameField, nameLabel, opener, screen, bestLine] =
    ['world', 'world-status', 'world-scroll', 'world-rows', 'world-own', 'world-own-title', 'world-name-form', 'world-name',
      'world-name-label', 'world-open', 'screen', 'world-best'].map(element);
  const tabs = [...panel.querySelectorAll('#world-tabs button')];
  const { KEY, SOURCE, press } = Module.quarzoInput;
  const running = () => !!Module.calledRun;
  // The rows as the board last gave them, for the page and its tests: the chosen period's top, the
  // player's rows, and the player's best of the period with its place when it is further down.
  const shown = { period: 'all', top: [], own: [], best: null };
  const periods = {};  // by period: { top, etag, best } as last read
  let board = false;
  let latest = null;  // the id of the row the last game made, to scroll to
  let sent = null;  // that row while the line tells its place
  let pausedByOpening = null;  // null, then 'asked' once F8 went, 'paused' once the game held

  function ownIds() {
    try {
      const ids = JSON.parse(localStorage.getItem(OWN) || '[]');
      return Array.isArray(ids) ? ids.filter(Number.isSafeInteger) : [];
    } catch (error) {
      return [];
    }
  }

  function keepOwn(id) {
    const ids = ownIds().filter((each) => each !== id);
    ids.push(id);
    try {
      localStorage.setItem(OWN, JSON.stringify(ids.slice(-MAX_OWN)));
    } catch (error) {
      // without storage the player's rows are found on the table only
    }
  }

  // The rows of an answer, with its ETag; null for a 304 (asked with an ETag: nothing changed).
  async function rows(query, headers = {}) {
    const response = await fetch(query, { cache: 'no-store', headers });
    if (response.status === 304) return null;
    if (!response.ok) throw new Error(`the board answered ${response.status}`);
    const answer = await response.json();
    const list = Array.isArray(answer.rows) ? answer.rows : [];
    list.etag = response.headers.get('ETag');
    return list;
  }

  // Where each period begins, in the board's terms (midnight UTC, Monday's for the week).
  function periodStart(period) {
    const day = Math.floor(Date.now() / 1000 / DAY);
    if (period === 'today') return day * DAY;
    if (period === 'week') return (day - ((day + 3) % 7)) * DAY;  // day 0 was a Thursday
    return -Infinity;
  }

  // The table's order: the better row first.
  const better = (a, b) => a.score !== b.score ? a.score > b.score : a.level !== b.level ? a.level > b.level
    : a.date !== b.date ? a.date < b.date : a.id < b.id;

  // The place of a row below the top: the rows better than it counted by
  // halving the range of places, so a table of thousands costs a few small reads.
  async function placeOf(row, period) {
    const at = async (offset) => (await rows(`api/table?period=${period}&limit=1&offset=${offset}`))[0];
    let above = TOP - 1;  // the last offset known to hold a better row
    let below = null;  // the first known not to
    for (let step = TOP; below === null; step *= 2) {
      const other = await at(above + step);
      if (other && better(other, row)) above += step;
      else below = above + step;
    }
    while (below - above > 1) {
      const middle = Math.floor((above + below) / 2);
      const other = await at(middle);
      if (other && better(other, row)) above = middle;
      else below = middle;
    }
    const there = await at(below);
    return there && there.id === row.id ? below + 1 : null;  // else it left the period or the table meanwhile
  }

  async function watch(row) {
    if (!running() || _quarzoReplayState() !== STATE_IDLE) return;
    close();
    try {
      if (!/^[0-9a-f]{64}$/.test(row.sha256)) throw new Error('its replay has no valid name');
      const response = await fetch(`api/replays/${row.sha256}`);
      if (!response.ok) throw new Error(`the board answered ${response.status}`);
      const bytes = await response.arrayBuffer();
      await Module.quarzoReplays.open(new File([bytes], `world ${row.name} ${row.score}.qzr`));
    } catch (error) {
      Module.quarzoMessage(`This row's replay cannot be watched: ${error.message}.`);
    }
  }

  function ago(date) {
    const seconds = Math.max(0, Date.now() / 1000 - date);
    if (!Number.isFinite(seconds)) return '';
    if (seconds < MINUTE) return 'now';
    if (seconds < HOUR) return `${Math.floor(seconds / MINUTE)} min`;
    if (seconds < DAY) return `${Math.floor(seconds / HOUR)} h`;
    return `${Math.floor(seconds / DAY)} d`;
  }

  const PROGRAMS = { web: 'browser', gdi: 'Windows', ddraw: 'Windows full screen' };

  function line(row, place, mine) {
    const item = document.createElement('tr');
    item.dataset.id = row.id;
    item.classList.toggle('own', mine.has(row.id));
    const cells = [place ? `${place}.` : '', String(row.name || '') || '-', row.score, row.level,
      PROGRAMS[row.program] || '', ago(row.date)];
    cells.forEach((text, index) => {
      const cell = document.createElement('td');
      cell.textContent = text;
      cell.className = ['place', 'name', 'score', 'level', 'program', 'when'][index];
      item.append(cell);
    });
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'watch';
    button.textContent = 'watch';
    button.addEventListener('click', () => watch(row));
    button.addEventListener('pointerup', () => button.blur());
    const last = document.createElement('td');
    last.append(button);
    item.append(last);
    return item;
  }

  function empty() {
    const item = document.createElement('tr');
    const cell = document.createElement('td');
    cell.colSpan = 7;
    cell.textContent = 'no games on the table yet';
    item.append(cell);
    return item;
  }

  function scrollToLatest() {
    const item = latest && scroller.querySelector(`tr[data-id="${latest}"]`);
    if (!item) return;
    const at = item.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    scroller.scrollTop = Math.max(0, at - (scroller.clientHeight - item.offsetHeight) / 2);
  }

  function showStatus(text) {
    statusLine.textContent = text;
    opener.dataset.status = text;
  }

  // The sent row's place among the rows shown; null when it was taken off a table shorter than the top.
  function sentLine() {
    const best = shown.top;
    const at = best.findIndex((row) => row.id === sent.id);
    if (at >= 0) return `sent: place ${at + 1}${best.length < TOP ? ` of ${best.length}` : ''}`;
    return best.length < TOP ? null : `sent: ${sent.score} points, below the top ${TOP}`;
  }

  const inPeriod = (period) => (row) => row.date >= periodStart(period);

  function render() {
    const best = shown.top;
    const mine = new Set(ownIds());
    const onTop = new Set(best.map((row) => row.id));
    const further = shown.own.filter((row) => !onTop.has(row.id) && inPeriod(shown.period)(row));
    topBody.replaceChildren(...(best.length ? best.map((row, index) => line(row, index + 1, mine)) : [empty()]));
    ownBody.replaceChildren(...further.map((row) => line(row, null, mine)));
    ownTitle.hidden = !further.length;
    const own = shown.best;
    bestLine.textContent = own ? `your best: place ${own.place.toLocaleString('en')}, ${own.row.score.toLocaleString('en')} points` : '';
    bestLine.hidden = !own;
    tabs.forEach((tab) => tab.setAttribute('aria-selected', String(tab.dataset.period === shown.period)));
    panel.classList.toggle('programs', [...best, ...shown.own].some((row) => row.program in PROGRAMS));
    const place = sent && sentLine();
    if (place) showStatus(place);
    Module.quarzoLayout.arrange();  // the columns that fit depend on what the rows hold
  }

  // The player's best row of the period with its place, when the top does not list it.
  async function ownBest(period, top, own) {
    const row = own.find(inPeriod(period));
    if (!row || top.some((each) => each.id === row.id) || top.length < TOP) return null;
    const place = await placeOf(row, period);
    return place && { row, place };
  }

  // whole: without the ETag, so that the rows are those after the game just answered.
  async function read(whole) {
    const period = shown.period;
    const known = periods[period] || {};
    try {
      const ids = ownIds();
      const top = await rows(`api/table?period=${period}`, !whole && known.etag ? { 'If-None-Match': known.etag } : {});
      if (top) {
        const own = ids.length ? await rows(`api/rows?ids=${ids.join(',')}`) : [];
        periods[period] = { top, etag: top.etag, best: await ownBest(period, top, own) };
        shown.own = own;
      }
      if (period !== shown.period) return;  // another tab was chosen meanwhile: its own read follows
      Object.assign(shown, { top: periods[period].top, best: periods[period].best });
      render();  // unchanged, the rows still grow older
      if (whole) scrollToLatest();
    } catch (error) {
      // the table stays as it was; read again at the next turn
    }
  }

  let reading = Promise.resolve();
  const refresh = (whole = false) => (reading = reading.then(() => read(whole)));
  const isShown = () => board && !document.hidden && panel.getClientRects().length > 0;
  setInterval(() => isShown() && refresh(), REFRESH_MS);

  // A tab shows what its period held when last read, and reads it again at once.
  function choose(period) {
    if (period === shown.period) return;
    const known = periods[period] || { top: [], best: null };
    Object.assign(shown, { period, top: known.top, best: known.best });
    render();
    scroller.scrollTop = 0;
    refresh();
  }
  tabs.forEach((tab) => {
    tab.addEventListener('click', () => choose(tab.dataset.period));
    tab.addEventListener('pointerup', () => tab.blur());
  });
  document.addEventListener('visibilitychange', () => isShown() && refresh());

  function showName(asking) {
    if (document.activeElement !== nameField) nameField.value = Module.quarzoSubmissions.playerName();
    if (asking === undefined) return;
    nameForm.classList.toggle('asking', asking);
    nameLabel.textContent = asking ? 'name this game to send it:' : 'your name:';
  }

  // Only the characters the game can type go into the name.
  nameField.addEventListener('input', () => {
    const typable = Module.quarzoSubmissions.typable(nameField.value.replace(/ +$/, ' '));
    const kept = nameField.value.endsWith(' ') && typable.length < 25 ? `${typable} ` : typable;
    if (kept !== nameField.value) nameField.value = kept;
  });
  nameForm.addEventListener('submit', (event) => {
    event.preventDefault();
    Module.quarzoSubmissions.rememberName(nameField.value);
    nameField.blur();
    screen.focus();  // the game's keys again
  });
  nameField.addEventListener('change', () => Module.quarzoSubmissions.rememberName(nameField.value));

  const playState = () => (running() ? _quarzoPlayState() : 0);

  function open() {
    if (panel.classList.contains('open')) return;
    pausedByOpening = playState() === PLAY.PLAYING ? 'asked' : null;
    if (pausedByOpening) press(SOURCE.TOUCH, [KEY.F8]);
    panel.classList.add('open');
    opener.classList.add('open');
    opener.firstChild.textContent = 'close the table';
    Module.quarzoLayout.arrange();  // its columns are fitted once it shows
    scrollToLatest();
    refresh();
  }

  function close() {
    if (!panel.classList.contains('open')) return;
    panel.classList.remove('open');
    opener.classList.remove('open');
    opener.firstChild.textContent = 'world table';
    if (pausedByOpening && playState() === PLAY.PAUSED) press(SOURCE.TOUCH, [KEY.F8]);
    pausedByOpening = null;
  }

  opener.addEventListener('click', () => (panel.classList.contains('open') ? close() : open()));
  opener.addEventListener('pointerup', () => opener.blur());

  Module.quarzoSubmissions.onChange((change) => {
    if (change.row && Number.isSafeInteger(change.row.id)) keepOwn(change.row.id), (latest = change.row.id), (sent = change.row);
    if (change.status !== undefined) {
      if (!change.status.startsWith('sent')) sent = null;
      showStatus(change.status);  // the rows read next give a sent game its place among them
    }
    if ('asking' in change || change.name) showName(change.asking);
    if (change.board && !board) {
      board = true;
      document.body.classList.add('board');
      showName();
      Module.quarzoLayout.arrange();
    }
    if (change.board || change.row || change.refused) refresh(true);
  });

  Module.quarzoInput.onFrame(() => {
    if (!running()) return;
    panel.classList.toggle('busy', _quarzoReplayState() !== STATE_IDLE);
    // A game resumed by other means than the button closes what it opened.
    const state = playState();
    if (pausedByOpening === 'asked' && state === PLAY.PAUSED) pausedByOpening = 'paused';
    else if (pausedByOpening === 'paused' && state !== PLAY.PAUSED) close();
  });

  return { shown, refresh, open, close, choose };
})();
