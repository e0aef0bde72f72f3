// The page on a phone with touch emulation: the picture and the page fit in
// portrait, landscape and on a 360-pixel-wide screen, the controls stay off
// the picture where there is room, fingers hold keys apart from the keyboard
// and let go of them when cancelled or when the page loses the focus, a whole
// game is played by touch alone, the name is typed through the text field,
// and after a reload the new row is on the high-score page.
'use strict';
const { sweepToGameOver, axesOf } = require('./sweep');

const STATE_PLAY = 1;
const STATE_TITLE = 2;
const STATE_PAUSED = 5;
const PAGE_SCORES = 2;
const KEY = { SHIFT: 16, LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40 };
const PORTRAIT = { width: 390, height: 844 };
const LANDSCAPE = { width: 844, height: 390 };
const NARROW = { width: 360, height: 640 };
const STICK_FINGER = 1;
const FIRE_FINGER = 2;

const phone = (size) => ({ ...size, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });

// Where the page put its parts, and how far it can scroll.
const measure = (page) => page.evaluate(() => {
  const box = (id) => {
    const element = document.getElementById(id);
    const { left, top, right, bottom, width } = element.getBoundingClientRect();
    return { left, top, right, bottom, shown: width > 0 && getComputedStyle(element).display !== 'none' };
  };
  const parts = Object.fromEntries(['screen', 'keys', 'message', 'stick', 'fire', 'pause', 'fullscreen'].map((id) => [id, box(id)]));
  return { parts, scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight };
});

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

async function checkFits(page, size, name, { log }) {
  await page.setViewport(phone(size));
  await new Promise((resolve) => setTimeout(resolve, 300));
  const { parts, scrollWidth, scrollHeight } = await measure(page);
  if (scrollWidth > size.width || scrollHeight > size.height) throw new Error(`${name}: the page scrolls (${scrollWidth} x ${scrollHeight})`);
  for (const [id, part] of Object.entries(parts)) {
    if (!part.shown) continue;
    if (part.left < 0 || part.top < 0 || part.right > size.width + 0.5 || part.bottom > size.height + 0.5)
      throw new Error(`${name}: #${id} runs off the screen: ${JSON.stringify(part)}`);
  }
  for (const id of ['stick', 'fire', 'pause']) {
    if (!parts[id].shown) throw new Error(`${name}: no #${id} on a touch screen`);
    if (overlaps(parts[id], parts.screen)) throw new Error(`${name}: #${id} covers the picture`);
  }
  const { screen } = parts;
  log(`touch ${name} ${size.width} x ${size.height}: picture ${Math.round(screen.right - screen.left)} x ${Math.round(screen.bottom - screen.top)}, all on screen`);
  return parts;
}

// Fingers through the browser's touch emulation: a start or a move gives
// every finger down, an end the fingers that lift.
function fingers(client) {
  const down = new Map();
  const send = (type, touchPoints) => client.send('Input.dispatchTouchEvent', { type, touchPoints });
  return {
    put: (id, x, y) => {
      const type = down.has(id) ? 'touchMove' : 'touchStart';
      down.set(id, { x, y, id });
      return send(type, [...down.values()]);
    },
    lift: (id) => {
      const finger = down.get(id);
      return down.delete(id) && send('touchEnd', [finger]);
    },
    cancel: () => {
      const any = down.size > 0;
      down.clear();
      return any && send('touchCancel', []);
    },
  };
}

const centre = (part) => ({ x: (part.left + part.right) / 2, y: (part.top + part.bottom) / 2 });

async function checkTouch(browser, address, tools) {
  const { log, sleep, waitFor, probe } = tools;
  const held = async (page) => (await probe(page)).held.join(',');
  const expectHeld = async (page, keys, what) => {
    const want = [...keys].sort((a, b) => a - b).join(',');
    await waitFor(`${what}: held keys ${want}`, 5, async () => (await held(page)) === want).catch(async () => {
      throw new Error(`${what}: held keys ${await held(page)}, not ${want}`);
    });
  };

  const context = await browser.createBrowserContext();  // a table of its own: any score enters it
  const page = await context.newPage();
  page.on('pageerror', (error) => log(`page error: ${error.message}`));
  await page.setViewport(phone(PORTRAIT));
  await page.goto(address);
  await waitFor('title on the phone', 60, async () => (await probe(page)).state === STATE_TITLE);
  await checkFits(page, NARROW, 'narrow', tools);
  let parts = await checkFits(page, PORTRAIT, 'portrait', tools);
  const client = await page.createCDPSession();
  const hand = fingers(client);

  const tapAt = async (point) => {
    await hand.put(9, point.x, point.y);
    await sleep(60);
    await hand.lift(9);
  };
  await tapAt(centre(parts.screen));
  await waitFor('a game started by a tap', 30, async () => (await probe(page)).state === STATE_PLAY);

  // Two fingers: steering and firing at once, each let go of on its own.
  const stick = () => {
    const { x, y } = centre(parts.stick);
    const reach = (parts.stick.right - parts.stick.left) * 0.4;
    return { x, y, reach };
  };
  // A finger that comes down diagonally a whole reach out would miss the round stick.
  const steerTo = (dx, dy) => {
    const scale = Math.min(1, 1 / Math.hypot(dx, dy));
    return hand.put(STICK_FINGER, stick().x + dx * scale * stick().reach, stick().y + dy * scale * stick().reach);
  };
  await steerTo(-1, 0);
  await hand.put(FIRE_FINGER, centre(parts.fire).x, centre(parts.fire).y);
  await expectHeld(page, [KEY.LEFT, KEY.SHIFT], 'stick left and fire');
  await steerTo(0.7, 0.7);
  await expectHeld(page, [KEY.RIGHT, KEY.DOWN, KEY.SHIFT], 'stick down-right and fire');
  await steerTo(0.1, -0.1);
  await expectHeld(page, [KEY.SHIFT], 'stick in its dead zone');
  await steerTo(0, -1);
  await hand.lift(FIRE_FINGER);
  await expectHeld(page, [KEY.UP], 'fire lifted, stick up');
  // The keyboard and a finger both hold Up: the finger letting go leaves it held.
  await page.keyboard.down('ArrowUp');
  await hand.lift(STICK_FINGER);
  await expectHeld(page, [KEY.UP], 'the keyboard still holding Up');
  await page.keyboard.up('ArrowUp');
  await expectHeld(page, [], 'everything let go');
  // A touch the system cancels, and a page that loses the focus, hold nothing.
  await steerTo(-1, 0);
  await hand.put(FIRE_FINGER, centre(parts.fire).x, centre(parts.fire).y);
  await expectHeld(page, [KEY.LEFT, KEY.SHIFT], 'two fingers again');
  await hand.cancel();
  await expectHeld(page, [], 'touches cancelled');
  await steerTo(1, 0);
  await expectHeld(page, [KEY.RIGHT], 'a finger on the stick');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await expectHeld(page, [], 'focus lost');
  await hand.cancel();
  log('touch: two fingers steer and fire; a cancelled touch, a lost focus and another source all let go as they should');

  await tapAt(centre(parts.pause));
  await waitFor('pause by touch', 10, async () => (await probe(page)).state === STATE_PAUSED);
  await sleep(300);
  await tapAt(centre(parts.pause));
  await waitFor('end of the pause by touch', 10, async () => (await probe(page)).state === STATE_PLAY);
  log('touch: the pause button paused and resumed');

  // Turned to landscape while playing: still all on screen, controls beside the picture.
  parts = await checkFits(page, LANDSCAPE, 'landscape', tools);
  const over = await sweepToGameOver(tools, page, async (directions, firing) => {
    if (firing) await hand.put(FIRE_FINGER, centre(parts.fire).x, centre(parts.fire).y);
    else await hand.lift(FIRE_FINGER);
    return directions.length ? steerTo(...axesOf(directions)) : hand.lift(STICK_FINGER);
  }, { who: 'touch' });
  await hand.cancel();
  log(`touch: game over at level ${over.level} with ${over.score} points, played by touch alone`);

  await waitFor('name entry', 30, async () => (await probe(page)).entryRow === 1);
  await waitFor('the name field, focused', 5, () => page.evaluate(() => {
    const field = document.getElementById('name-field');
    return !field.closest('form').hidden && document.activeElement === field;
  }));
  // A full name wiped out letter by letter, then what a phone's keyboard
  // sends: a whole word at once, with a capital and a mark the font lacks.
  await client.send('Input.insertText', { text: 'x'.repeat(30) });
  for (let i = 0; i < 25; ++i) await page.keyboard.press('Backspace');
  await client.send('Input.insertText', { text: 'Tes#ter' });
  await page.keyboard.press('Enter');
  const saved = await waitFor('the name saved', 15, async () => {
    const now = await probe(page);
    return now.entryRow === 0 && now;
  });
  const shown = await page.$eval('#name-field', (field) => field.value);
  if (saved.firstName.trimEnd() !== 'tester' || saved.firstScore !== over.score || shown !== 'tester')
    throw new Error(`after typing through the field: ${JSON.stringify(saved)}, the field shows "${shown}"`);
  await sleep(1000);  // IndexedDB stores asynchronously
  await page.reload();
  const reloaded = await waitFor('high-score page after the reload', 90, async () => {
    const now = await probe(page);
    return now.state === STATE_TITLE && now.titlePage === PAGE_SCORES && now;
  });
  if (reloaded.firstName.trimEnd() !== 'tester') throw new Error(`first row after the reload: ${JSON.stringify(reloaded)}`);
  log('touch: a full name wiped out and "Tes#ter" typed through the field entered as "tester", and the row is there after a reload');
  await context.close();
}

module.exports = { checkTouch };
