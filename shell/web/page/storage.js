// High scores that stay, shared by the tabs of one browser: the game keeps
// score.dat in /play; the kept table lives in the browser's IndexedDB (through
// IDBFS at /store) and is brought in before the game starts. After each save
// in this tab, and whenever another tab says it saved, the page takes the
// browser's lock for the table, brings the kept table in again, lets the game
// merge this tab's new rows into it (_quarzoShareScores, which also hands the
// result to the game), and stores it if it gained a row. Without the lock
// (plain http from another host, older browsers) two tabs may store at once
// and the later one overwrites the other's row; the tab that lost it learns
// so when the later one tells, and stores its row again, since a row counts
// as stored only once a table brought in holds it. Without storage the game
// plays on without keeping its table.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  const PLAYED = '/play/score.dat';
  const KEPT = '/store/score.dat';
  // The kept table as this tab last brought it in: the game's table is that
  // plus the rows this tab saved since.
  const BASE = '/tmp/score.dat.base';
  const BROUGHT_IN = '/tmp/score.dat.in';
  const LOCK = 'quarzo-score.dat';
  const refused = () => Module.quarzoMessage('The browser refused storage: high scores last until the page closes.');
  const tabs = globalThis.BroadcastChannel ? new BroadcastChannel('quarzo-scores') : null;
  let storing = false;
  let sharing = false;  // the game's files are written by the merge, not by a save
  let queue = Promise.resolve();

  // Missing or unreadable (nothing kept yet, a damaged store): the game reads that as the default table.
  function copy(from, to) {
    try {
      FS.unlink(to);
    } catch (error) {
      // none yet
    }
    try {
      FS.writeFile(to, FS.readFile(from));
    } catch (error) {
      // the default table
    }
  }

  const sync = (populate) =>
    new Promise((resolve, reject) => FS.syncfs(populate, (error) => (error ? reject(error) : resolve())));

  async function share() {
    await sync(true);
    copy(KEPT, BROUGHT_IN);
    sharing = true;
    let gained;
    try {
      gained = _quarzoShareScores();
    } finally {
      sharing = false;
    }
    copy(BROUGHT_IN, BASE);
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
    else (storing = true), copy(KEPT, PLAYED), copy(KEPT, BASE);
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
