// The world table as a leaderboard, once the page's server turned out to be a
// board: its top 100 (place, name, score, level, the program that played it
// where the board says, how long ago), the rows this browser sent marked as
// the player's own (the ids the board gave its submissions, kept in the
// browser's storage) and listed below when they are further down, each with
// "watch", which fetches the row's replay and plays it with the page's replay
// player. Under it, one line with the name the games are sent with, which
// asks for one when a game waits for it. After a game it scrolls to its row.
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
  const element = (id) => document.getElementById(id);
  const [panel, statusLine, scroller, topBody, ownBody, ownTitle, nameForm, nameField, nameLabel, opener, screen] =
    ['world', 'world-status', 'world-scroll', 'world-rows', 'world-own', 'world-own-title', 'world-name-form', 'world-name',
      'world-name-label', 'world-open', 'screen'].map(element);
  const { KEY, SOURCE, press } = Module.quarzoInput;
  const running = () => !!Module.calledRun;
  const shown = { top: [], own: [] };  // the rows as the board last gave them, for the page and its tests
  let board = false;
  let latest = null;  // the id of the row the last game made, to scroll to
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

  async function rows(query) {
    const response = await fetch(query, { cache: 'no-store' });
    if (!response.ok) throw new Error(`the board answered ${response.status}`);
    const answer = await response.json();
    return Array.isArray(answer.rows) ? answer.rows : [];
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

  const PROGRAMS = { web: 'browser', gdi: 'gdi', ddraw: 'ddraw' };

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

  async function refresh() {
    try {
      const ids = ownIds();
      const [top, own] = await Promise.all([rows('api/table'), ids.length ? rows(`api/rows?ids=${ids.join(',')}`) : []]);
      const onTop = new Set(top.map((row) => row.id));
      const further = own.filter((row) => !onTop.has(row.id));
      Object.assign(shown, { top, own });
      const mine = new Set(ids);
      topBody.replaceChildren(...(top.length ? top.map((row, index) => line(row, index + 1, mine)) : [empty()]));
      ownBody.replaceChildren(...further.map((row) => line(row, null, mine)));
      ownTitle.hidden = !further.length;
      panel.classList.toggle('programs', [...top, ...own].some((row) => row.program in PROGRAMS));
      Module.quarzoLayout.arrange();  // the columns that fit depend on what the rows hold
      scrollToLatest();
    } catch (error) {
      // the table stays as it was; asked again after the next game
    }
  }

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
    if (change.status !== undefined) (statusLine.textContent = change.status), (opener.dataset.status = change.status);
    if (change.row && Number.isSafeInteger(change.row.id)) keepOwn(change.row.id), (latest = change.row.id);
    if ('asking' in change || change.name) showName(change.asking);
    if (change.board && !board) {
      board = true;
      document.body.classList.add('board');
      showName();
      Module.quarzoLayout.arrange();
    }
    if (change.board || change.row) refresh();
  });

  Module.quarzoInput.onFrame(() => {
    if (!running()) return;
    panel.classList.toggle('busy', _quarzoReplayState() !== STATE_IDLE);
    // A game resumed by other means than the button closes what it opened.
    const state = playState();
    if (pausedByOpening === 'asked' && state === PLAY.PAUSED) pausedByOpening = 'paused';
    else if (pausedByOpening === 'paused' && state !== PLAY.PAUSED) close();
  });

  return { shown, refresh, open, close };
})();
