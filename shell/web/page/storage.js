// High scores that stay: the game keeps score.dat in /play; a copy lives in
// the browser's IndexedDB (through IDBFS at /store), brought back before the
// game starts and written again after each save. Without storage the game
// plays on without keeping its table.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  const PLAYED = '/play/score.dat';
  const KEPT = '/store/score.dat';
  const refused = () => Module.quarzoMessage('The browser refused storage: high scores last until the page closes.');
  let storing = false;

  function copy(from, to) {
    try {
      FS.writeFile(to, FS.readFile(from));
    } catch (error) {
      // Nothing kept yet, or a damaged store: the game starts from its default table.
    }
  }

  function keep() {
    if (!storing) return;
    copy(PLAYED, KEPT);
    FS.syncfs(false, (error) => {
      if (error) refused();
    });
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
    if (PATH_FS.resolve(to) === PLAYED) keep();
  };
});
