// A trap in the game's code (a fault, or a wait reached through a function
// Asyncify was not told about) surfaces outside any call of ours, from a
// timer or a promise: the page says that the game stopped, as for an abort,
// instead of freezing without a word.
(() => {
  const stopped = (error) => {
    if (error instanceof WebAssembly.RuntimeError && Module.onAbort) Module.onAbort(error);
  };
  addEventListener('error', (event) => stopped(event.error));
  addEventListener('unhandledrejection', (event) => stopped(event.reason));
})();
