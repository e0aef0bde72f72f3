// The game's time: milliseconds since the page started, standing still while
// the tab is hidden, so a hidden tab pauses the game without a long frame after.
Module.quarzoClock = (() => {
  let hiddenSince = document.hidden ? performance.now() : null;
  let hiddenTotal = 0;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      hiddenSince = performance.now();
    } else if (hiddenSince !== null) {
      hiddenTotal += performance.now() - hiddenSince;
      hiddenSince = null;
    }
  });
  return { now: () => (hiddenSince ?? performance.now()) - hiddenTotal };
})();
