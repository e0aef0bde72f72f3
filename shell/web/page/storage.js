// High scores that stay, shared by the tabs of one browser: the game keeps
// score.dat in /play; the kept table lives in the browser's IndexedDB (through
// IDBFS at /store) and is brought in before the game starts. After each save
// in this tab, and whenever another tab says it saved, the page takes the
// browser's lock for the table, brings the kept table in again, lets the game
// merge this tab's new rows into it (_quarzoShareScores, which also hands the
// result to the game), and stores it if it gained a row. Without storage the
// game plays on without keeping its table.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  const PLAYED = '/play/score.dat';
  const KEPT = '/store/score.dat';
  // The kept table as this tab last had it: the game's table is that plus the rows saved since.
  const BASE = '/tmp/score.dat.base';
  const LOCK = 'quarzo-score.dat';
  const refused = () => Module.quarzoMessage('The browser refused storage: high scores last until the page closes.');
  const tabs = globalThis.BroadcastChannel ? new BroadcastChannel('quarzo-scores') : null;
  let storing = false;
  let sharing = false;  // the game's files are written by the merge, not by a save
  let queue = Promise.resolve();

  function copy(from, to) {
    try {
      FS.writeFile(to, FS.readFile(from));
    } catch (error) {
      // Nothing kept yet, or a damaged store: the game starts from its default table.
    }
  }

  const sync = (populate) =>
    new Promise((resolve, reject) => FS.syncfs(populate, (error) => (error ? reject(error) : resolve())));

  async function share() {
    try {
      FS.unlink(BASE);
    } catch (error) {
      // none yet
    }
    copy(KEPT, BASE);
    await sync(true);
    sharing = true;
    let gained;
    try {
      gained = _quarzoShareScores();
    } finally {
      sharing = false;
    }
    if (!gained) return;
    await sync(false);
    if (tabs) tabs.postMessage('saved');
  }

  // One share at a time in this tab; between tabs, the browser's lock.
  function shareSoon() {
    if (!storing) return;
    const locked = () => (navigator.locks ? navigator.locks.request(LOCK, share) : share());
    queue = queue.then(locked).catch(refused);
  }

  FS.mkdirTree('/play');
  FS.mkdir('/store');
  if (!globalThis.indexedDB) {
    refused();  // IDBFS would stop the program on its own check
    return;
  }
  try {
    FS.mount(IDBFS, {}, '/store');
  } catch (error) {
    refused();
    return;
  }
  addRunDependency('quarzo-scores');
  const loaded = (error) => {
    if (error) refused();
    else (storing = true), copy(KEPT, PLAYED);
    removeRunDependency('quarzo-scores');
  };
  try {
    FS.syncfs(true, loaded);
  } catch (error) {
    loaded(error);
  }
  // The game renames score.dat.new to score.dat, by paths relative to /play.
  FS.trackingDelegate.onMovePath = (from, to) => {
    if (!sharing && PATH_FS.resolve(to) === PLAYED) shareSoon();
  };
  if (tabs) tabs.onmessage = shareSoon;
});
