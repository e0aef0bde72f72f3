// Display frames for the game's steps: one step per frame of a display near
// 60 Hz (or slower); on faster displays (75, 120, 144 Hz) frames are held so
// that steps still come 60 times a second. No frames come while the tab is hidden.
Module.quarzoFrames = (() => {
  const STEP_MS = 1000 / 60;
  const FAST_DISPLAY_MS = 15;  // frame intervals below this are a display above about 66 Hz
  const EARLY_MS = 2;
  const LATE_MS = 100;  // further behind than this, the schedule starts afresh
  let due = null;
  let lastFrame = null;
  let interval = null;  // the display's frame interval, smoothed

  function stepNow(time) {
    if (lastFrame !== null) interval = interval === null ? time - lastFrame : 0.9 * interval + 0.1 * (time - lastFrame);
    lastFrame = time;
    if (interval === null || interval >= FAST_DISPLAY_MS || due === null || time - due > LATE_MS) {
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
