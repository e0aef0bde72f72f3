// The page on a board at common laptop sizes, with the world table beside the
// picture and full of its widest rows (25-letter names, six-digit scores,
// every program): the picture takes more than the whole scale where the
// height allows it, drawn pixel-sharp when enlarged, and the table keeps every "watch"
// button and its name line in view, nothing running off the screen or over
// anything else; at 1280 x 800 and 1920 x 1080 the line of messages below the
// picture (two sentences long) too.
// The "on" column names the programs as players know them.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startBoard } = require('./board');

const PROGRAMS = ['web', 'gdi', 'ddraw'];
const NAMES = ['w'.repeat(25), 'sparline', 'tailreel', 'the deep crystal cave', 'mo', 'glider of the 20 columns'];
const WIDE_ROWS = Array.from({ length: 100 }, (_, i) => ({
  id: i + 1, name: NAMES[i % NAMES.length], score: 999999 - i * 4321, level: 99 - Math.floor(i / 4), program: PROGRAMS[i % 3],
  date: Math.floor(Date.now() / 1000) - i * 40000, sha256: 'a'.repeat(64),
}));
// Today's figures beside these the scale stays above: 1 and 0.65 (the table at 340 px, its buttons cut).
const SIZES = [
  { width: 1280, height: 800, scaleAbove: 1.3, message: true },
  { width: 1366, height: 768, scaleAbove: 1.3 },
  { width: 780, height: 493, scaleAbove: 0.7 },
  { width: 1920, height: 1080, scaleAbove: 1.9, message: true },
];
const MESSAGE = 'This row\'s replay cannot be watched: the board answered 503. This replay does not match this game: it drifts at frame 1234.';
const PROGRAM_LABELS = ['browser', 'Windows', 'Windows full screen'];

// The board's table answered with the wide rows; everything else from the board.
async function withWideRows(page) {
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!/\/api\/(table|rows)\b/.test(request.url())) return request.continue();
    return request.respond({ status: 200, contentType: 'application/json', body: JSON.stringify({ rows: WIDE_ROWS }) });
  });
}

// The boxes of the picture, the table and every control outside it; of the
// table's own controls, those that lie outside the part of it in view.
const measure = (page) => page.evaluate(() => {
  const box = (element, name) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { name, left, top, right, bottom };
  };
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  const world = document.getElementById('world');
  const scroller = document.getElementById('world-scroll');
  const frame = scroller.getBoundingClientRect();
  const left = frame.left + scroller.clientLeft;
  const top = frame.top + scroller.clientTop;
  const view = { left, top, right: left + scroller.clientWidth, bottom: top + scroller.clientHeight };  // without its scroll bars
  const controls = [...document.querySelectorAll('button, select, input, #stick')].filter(shown);
  const inView = (part) => part.top >= view.top && part.bottom <= view.bottom;
  const outside = (part, area) => part.left < area.left - 0.5 || part.right > area.right + 0.5 || part.top < area.top - 0.5 || part.bottom > area.bottom + 0.5;
  const table = box(world, 'table');
  const tableControls = controls.filter((element) => world.contains(element)).map((element) => box(element, element.id ? `#${element.id}` : element.textContent));
  const watches = tableControls.filter((part) => part.name === 'watch' && inView(part));
  return {
    picture: box(document.getElementById('screen'), 'canvas'),
    table,
    controls: controls.filter((element) => !world.contains(element)).map((element) => box(element, `#${element.id}`))
      .concat([box(document.getElementById('message'), '#message')]),
    watchesInView: watches.length,
    cut: [...watches.filter((part) => outside(part, view)), ...tableControls.filter((part) => part.name !== 'watch' && outside(part, table))],
    rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
  };
});

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

async function checkSize(page, size, { log, waitFor }) {
  await page.setViewport({ width: size.width, height: size.height });
  await waitFor(`the page arranged at ${size.width} x ${size.height}`, 30, () => page.evaluate((width) =>
    document.documentElement.clientWidth === width && document.querySelectorAll('#world-rows tr').length === 100, size.width));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));  // after the resize it answers
  const name = `${size.width} x ${size.height}`;
  const seen = await measure(page);
  const all = [seen.picture, seen.table, ...seen.controls];
  for (const part of all) {
    if (part.left < 0 || part.top < 0 || part.right > size.width + 0.5 || part.bottom > size.height + 0.5)
      throw new Error(`${name}: ${part.name} runs off the screen: ${JSON.stringify(part)}`);
  }
  for (const [at, a] of all.entries()) {
    for (const b of all.slice(at + 1)) if (overlaps(a, b)) throw new Error(`${name}: ${a.name} and ${b.name} overlap: ${JSON.stringify([a, b])}`);
  }
  if (seen.cut.length) throw new Error(`${name}: the table cuts its own ${seen.cut.map((part) => part.name).join(', ')}: ${JSON.stringify(seen.cut[0])}`);
  if (!seen.watchesInView) throw new Error(`${name}: no "watch" in view`);
  if (seen.table.left < seen.picture.right) throw new Error(`${name}: the table is not beside the picture`);
  const shape = { width: seen.picture.right - seen.picture.left, height: seen.picture.bottom - seen.picture.top };
  const scale = shape.width / 640;
  if (Math.abs(shape.height - 480 * scale) > 1) throw new Error(`${name}: the picture is ${shape.width} x ${shape.height}, not 4:3`);
  if (scale <= size.scaleAbove) throw new Error(`${name}: the picture stays at ${scale}x`);
  // Enlarged, sharp; made smaller, smoothed so that its thin lines stay.
  if (scale > 1 && seen.rendering !== 'pixelated') throw new Error(`${name}: the picture is drawn ${seen.rendering} at ${scale}x`);
  log(`page layout: ${name}: picture ${Math.round(shape.width)} x ${Math.round(shape.height)} (${scale.toFixed(3)}x, ${seen.rendering}), table ${Math.round(seen.table.right - seen.table.left)} px wide with ${seen.watchesInView} "watch" in view, nothing cut, off the screen or overlapping`);
}

async function checkPageLayout(browser, { page: pageDir, pictures, board: boardProgram, shots }, tools) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quarzo-layout-'));
  const board = await startBoard(boardProgram, pageDir, pictures, work, tools.waitFor);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await withWideRows(page);
    await page.setViewport({ width: SIZES[0].width, height: SIZES[0].height });
    await page.goto(board.address);
    await tools.waitFor('the wide rows', 60, () => page.evaluate(() => document.querySelectorAll('#world-rows tr').length === 100));
    const labels = await page.evaluate(() => [...new Set([...document.querySelectorAll('#world-rows td.program')].map((cell) => cell.textContent))]);
    if (labels.sort().join() !== [...PROGRAM_LABELS].sort().join()) throw new Error(`the "on" column reads ${labels.join(', ')}`);
    tools.log(`page layout: the "on" column reads ${labels.join(', ')}`);
    for (const size of SIZES) {
      await page.evaluate((text) => (document.getElementById('message').textContent = text), size.message ? MESSAGE : '');
      await checkSize(page, size, tools);
      if (shots) await page.screenshot({ path: path.join(shots, `web-world-${size.width}x${size.height}.png`) });
    }
  } finally {
    await context.close();
    board.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { checkPageLayout };
