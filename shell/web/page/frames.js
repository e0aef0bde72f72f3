// Display frames for the game's steps: one step per frame of a 60 Hz display;
// on faster displays (120 Hz, 144 Hz) frames are held so that steps still come
// 60 times a second. No frames come while the tab is hidden.
Module.quarzoFrames = (() => {
  const STEP_MS = 1000 / 60;
  const FAST_DISPLAY_MS = 12;  // frame intervals below this are a display above about 80 Hz
  const EARLY_MS = 2;
  const LATE_MS = 100;  // further behind than this, the schedule starts afresh
  let due = null;
  let lastFrame = null;
  let interval = STEP_MS;

  function stepNow(time) {
    if (lastFrame !== null) interval = 0.9 * interval + 0.1 * (time - lastFrame);
    lastFrame = time;
    if (interval >= FAST_DISPLAY_MS || due === null || time - due > LATE_MS) {
      due = time + STEP_MS;
      return true;
    }
    if (time < due - EARLY_MS) return false;
    due += STEP_MS;
    return true;
  }

  return {
    next: () => new Promise((resolve) => {
      const frame = (time) => (stepNow(time) ? resolve() : requestAnimationFrame(frame));
      requestAnimationFrame(frame);
    }),
  };
})();
