// The page's frame pacing (shell/web/page/frames.js) against simulated
// displays: steps per second of display time at 60, 75, 120 and 144 Hz.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const source = fs.readFileSync(path.join(__dirname, '../../shell/web/page/frames.js'), 'utf8');

// Steps the game takes in `seconds` of a display refreshing at `hertz`.
async function stepsPerDisplay(hertz, seconds) {
  let now = 0;
  let pending = [];
  const context = { Module: {}, requestAnimationFrame: (callback) => pending.push(callback) };
  vm.runInNewContext(source, context);
  let steps = 0;
  let running = true;
  const loop = (async () => {
    while (running) {
      await context.Module.quarzoFrames.next();
      steps += 1;
    }
  })();
  for (let frame = 0; frame < hertz * seconds; ++frame) {
    now += 1000 / hertz;
    const callbacks = pending;
    pending = [];
    callbacks.forEach((callback) => callback(now));
    await new Promise((resolve) => setImmediate(resolve));
  }
  running = false;
  loop.catch(() => {});
  return steps;
}

async function checkPacing() {
  const results = [];
  for (const hertz of [60, 75, 120, 144]) {
    const steps = await stepsPerDisplay(hertz, 10);
    results.push(`${hertz} Hz: ${steps / 10} steps/s`);
    if (Math.abs(steps - 600) > 2) throw new Error(`at ${hertz} Hz the game took ${steps} steps in 10 s instead of 600`);
  }
  return results.join(', ');
}

module.exports = { checkPacing };
