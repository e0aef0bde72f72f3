// Play without the network: once the game's files are in, the page registers
// its service worker, which keeps this build for the next visits. A worker
// that cannot keep it (no storage, storage full, a file that did not come)
// leaves the page playing from the network, and the page says so in one line;
// so it does when a newer build is kept and waits for a reload.
(() => {
  if (!('serviceWorker' in navigator)) return;
  const NOT_KEPT = 'Quarzo could not be kept for offline play: it plays from the network.';
  const READY = 'A new version of Quarzo is ready: reload the page to play it.';
  const updating = () => navigator.serviceWorker.controller !== null;

  const followed = new WeakSet();

  function follow(worker) {
    if (!worker || followed.has(worker)) return;
    followed.add(worker);
    let installed = false;
    worker.addEventListener('statechange', () => {
      if (worker.state === 'installed') {
        installed = true;
        if (updating()) Module.quarzoMessage(READY);
      } else if (worker.state === 'redundant' && !installed) {
        Module.quarzoMessage(updating() ? 'The new version of Quarzo could not be kept: this one plays on.' : NOT_KEPT);
      }
    });
  }

  // A browser that cannot unpack loads the game's plain files: the worker keeps those instead.
  const worker = globalThis.DecompressionStream ? 'offline-worker.js' : 'offline-worker.js?plain';
  navigator.serviceWorker.register(worker).then((registration) => {
    if (registration.waiting && updating()) Module.quarzoMessage(READY);
    follow(registration.installing);
    registration.addEventListener('updatefound', () => follow(registration.installing));
  }, () => Module.quarzoMessage(NOT_KEPT));
})();
