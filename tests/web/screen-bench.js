// What presenting a frame costs the page, on each of its two ways of drawing,
// against the native busy frame in the same run:
//   node screen-bench.js PLAY_FRAME_BENCH DIST... [--rounds N] [--frames N]
// PLAY_FRAME_BENCH is the native tests/play/bench/play_frame_bench, each DIST a
// page with the test probe (build/web/dist-test; one built before a change
// beside one after, for paired figures). Each round plays a game on a WebGL2
// page and on a 2D page of each DIST (in turn first) with the fire key held, and
// runs the native ddraw busy frame: per page, the mean time a picture takes
// to present (the game's conversion and show()) over FRAMES play frames, the
// mean play step (presenting included) and the CPU time all of Chromium's
// processes spent a frame. Prints each round and the medians with
// their range. performance.now() is coarse here (100 us), so only means count.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve } = require('./server');
const { launchChromium } = require('./chromium');
const { drawWith } = require('./screen-paths');

const STATE_PLAY = 1;
const STATE_TITLE = 2;
const CLOCK_TICKS = 100;  // of /proc's CPU times, a second

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const rounds = option('--rounds', 5);
const frames = option('--frames', 600);
const [nativeBench, ...dists] = args;
if (!nativeBench || !dists.length) {
  console.error('usage: node screen-bench.js PLAY_FRAME_BENCH DIST... [--rounds N] [--frames N]');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const probe = (page) => page.evaluate(() => (globalThis.Module && Module.calledRun ? JSON.parse(UTF8ToString(_quarzoProbe())) : {}));

async function waitFor(check) {
  for (;;) {
    const value = await check();
    if (value) return value;
    await sleep(50);
  }
}

// CPU seconds of a process and all its descendants.
function treeCpuSeconds(pid) {
  let ticks = 0;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const fields = fs.readFileSync(`/proc/${entry}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(entry), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const walk = (at) => (children.get(at) || []).forEach((child) => ((ticks += child.ticks), walk(child.pid)));
  walk(pid);
  return ticks / CLOCK_TICKS;
}

async function measurePage(browser, address, kind) {
  const page = await browser.newPage();
  await drawWith(page, kind);
  await page.goto(address);
  await waitFor(async () => (await probe(page)).state === STATE_TITLE);
  const drawn = await page.evaluate(() => Module.quarzoCanvas.kind);
  if (drawn !== kind) throw new Error(`the page draws with ${drawn}, not ${kind}`);
  // A picture's presenting runs from the page being asked what it takes (the
  // game converts the frame then) to the end of show(); a page that is not
  // asked converts in show().
  await page.evaluate(() => {
    const canvas = Module.quarzoCanvas;
    const { show, takes } = canvas;
    window.showTimes = { count: 0, ms: 0 };
    let start = null;
    if (takes) canvas.takes = function () {
      start = performance.now();
      return takes.call(this);
    };
    canvas.show = function (...args) {
      if (!takes) start = performance.now();
      show.apply(this, args);
      showTimes.count += 1;
      showTimes.ms += performance.now() - start;
    };
  });
  await page.keyboard.down('Space');
  await waitFor(async () => (await probe(page)).state === STATE_PLAY);
  await page.keyboard.up('Space');
  await page.keyboard.down('Shift');
  const before = await page.evaluate(() => ({ ...showTimes }));
  const stepsBefore = await probe(page);
  const cpuBefore = treeCpuSeconds(browser.process().pid);
  await waitFor(() => page.evaluate((want) => showTimes.count >= want, before.count + frames));
  const cpuAfter = treeCpuSeconds(browser.process().pid);
  const after = await page.evaluate(() => ({ ...showTimes }));
  const stepsAfter = await probe(page);
  await page.close();
  const shown = after.count - before.count;
  const steps = stepsAfter.playSteps - stepsBefore.playSteps;
  const stepMs = (stepsAfter.playStepMs * stepsAfter.playSteps - stepsBefore.playStepMs * stepsBefore.playSteps) / steps;
  return { showUs: ((after.ms - before.ms) / shown) * 1000, stepUs: stepMs * 1000, cpuMsAFrame: ((cpuAfter - cpuBefore) / shown) * 1000 };
}

function nativeBusyFrameUs() {
  const json = execFileSync(nativeBench, ['--benchmark_filter=playFrame/ddraw$', '--benchmark_format=json'], { encoding: 'utf8' });
  return JSON.parse(json).benchmarks[0].real_time;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const summary = (values, digits = 0) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)})`;

(async () => {
  const servers = await Promise.all(dists.map((dist) => serve(dist)));
  const pages = dists.flatMap((dist, at) => ['webgl2', '2d'].map((kind) =>
    ({ name: `${dist} ${kind}`, kind, address: `http://127.0.0.1:${servers[at].address().port}/` })));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-screen-bench-'));
  const browser = await launchChromium(profile);
  const results = { native: [] };
  try {
    for (let round = 0; round < rounds; ++round) {
      const order = round % 2 ? [...pages].reverse() : pages;
      for (const { name, kind, address } of order) (results[name] = results[name] || []).push(await measurePage(browser, address, kind));
      results.native.push(nativeBusyFrameUs());
      console.log(`round ${round + 1}: native busy frame ${results.native[round].toFixed(0)} us`);
      for (const { name } of pages) {
        const { showUs, stepUs, cpuMsAFrame } = results[name][round];
        console.log(`  ${name}: presenting ${showUs.toFixed(0)} us, step ${stepUs.toFixed(0)} us, Chromium CPU ${cpuMsAFrame.toFixed(1)} ms a frame`);
      }
    }
  } finally {
    await browser.close();
    servers.forEach((server) => server.close());
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`medians over ${rounds} rounds of ${frames} play frames each (range in brackets):`);
  for (const { name: kind } of pages) {
    const runs = results[kind];
    const ratios = runs.map((run, round) => run.stepUs / results.native[round]);
    console.log(`  ${kind}: presenting ${summary(runs.map((run) => run.showUs))} us, play step ${summary(runs.map((run) => run.stepUs))} us ` +
      `= ${summary(ratios, 2)}x native, Chromium CPU ${summary(runs.map((run) => run.cpuMsAFrame), 1)} ms a frame`);
  }
  console.log(`  native busy frame (ddraw): ${summary(results.native)} us`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
