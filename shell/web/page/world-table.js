// The world table beside the game's own, once the page's server turned out
// to be a board: its top 100 and this browser's own best rows (the ids the
// board gave its submissions, kept in the browser's storage), each with
// "watch", which fetches the row's replay and plays it with the page's
// replay player. The panel stands aside while a game is played.
Module.quarzoWorldTable = (() => {
  const OWN = 'quarzo-world-rows';
  const MAX_OWN = 100;
  const STATE_IDLE = 0;
  const element = (id) => document.getElementById(id);
  const [panel, statusLine, topList, ownList, ownTitle] = ['world', 'world-status', 'world-rows', 'world-own', 'world-own-title'].map(element);
  const running = () => !!Module.calledRun;
  const shown = { top: [], own: [] };  // the rows as the board last gave them, for the page and its tests
  let board = false;
  let idle = false;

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

  function list(into, found) {
    into.replaceChildren(...found.map((row) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'watch';
      button.addEventListener('click', () => watch(row));
      button.addEventListener('pointerup', () => button.blur());
      item.append(`${String(row.name) || '-'} ${row.score} (level ${row.level}) `, button);
      return item;
    }));
  }

  async function refresh() {
    try {
      const ids = ownIds();
      const [top, own] = await Promise.all([rows('api/table'), ids.length ? rows(`api/rows?ids=${ids.join(',')}`) : []]);
      Object.assign(shown, { top, own });
      list(topList, top);
      list(ownList, own);
      ownTitle.hidden = !own.length;
    } catch (error) {
      // the table stays as it was; asked again after the next game
    }
  }

  Module.quarzoSubmissions.onChange((change) => {
    if (change.status) statusLine.textContent = change.status;
    if (change.row && Number.isSafeInteger(change.row.id)) keepOwn(change.row.id);
    if (change.board) (board = true), (panel.hidden = !idle);
    if (change.board || change.row) refresh();
  });

  Module.quarzoInput.onFrame(() => {
    if (!running()) return;
    const nowIdle = _quarzoReplayState() !== 1;
    if (nowIdle === idle) return;
    idle = nowIdle;
    panel.hidden = !board || !idle;
  });

  return { shown, refresh };
})();
