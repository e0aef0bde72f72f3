// Gamepads on a screen without touch (which shows no touch controls),
// through a navigator.getGamepads the test drives (headless browsers have
// none): the d-pad and the stick steer with a dead zone, the face buttons
// fire, Start starts and pauses, a pad unplugged mid-press lets go, a pad in
// another mapping is ignored with one line on the page, a whole game is
// played with the pad and the name is entered with the chooser.
'use strict';
const { sweepToGameOver, axesOf } = require('./sweep');

const STATE_PLAY = 1;
const STATE_TITLE = 2;
const STATE_PAUSED = 5;
const KEY = { SHIFT: 16, LEFT: 37, UP: 38, RIGHT: 39, DOWN: 40 };
const BUTTON = { A: 0, B: 1, START: 9, UP: 12, DOWN: 13, LEFT: 14, RIGHT: 15 };

// The page's pads: window.testPads, each { id, index, mapping, connected, axes, buttons }.
function installPads() {
  window.testPads = [];
  Object.defineProperty(Navigator.prototype, 'getGamepads', { value: () => window.testPads, configurable: true });
}

async function checkGamepad(browser, address, tools) {
  const { log, sleep, waitFor, probe } = tools;
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => log(`page error: ${error.message}`));
  await page.evaluateOnNewDocument(installPads);
  await page.goto(address);
  await waitFor('title', 60, async () => (await probe(page)).state === STATE_TITLE);
  if (await page.$eval('#stick', (stick) => getComputedStyle(stick).display !== 'none')) throw new Error('touch controls on a screen without touch');

  const plug = (index, mapping) => page.evaluate((index, mapping) => {
    window.testPads[index] = { id: `test pad ${index}`, index, mapping, connected: true, axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
  }, index, mapping);
  const unplug = (index) => page.evaluate((index) => (window.testPads[index] = null), index);
  const set = (index, { buttons = [], axes = [0, 0] }) => page.evaluate((index, buttons, axes) => {
    const pad = window.testPads[index];
    pad.buttons.forEach((button, i) => (button.pressed = buttons.includes(i), button.value = button.pressed ? 1 : 0));
    pad.axes.splice(0, 2, ...axes);
  }, index, buttons, axes);
  // Two display frames: the page has looked at the pads at least once since.
  const framesPass = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const push = async (button) => {
    await set(0, { buttons: [button] });
    await framesPass();
    await set(0, {});
    await framesPass();
  };
  const expectHeld = async (keys, what) => {
    const want = [...keys].sort((a, b) => a - b).join(',');
    const held = async () => (await probe(page)).held.join(',');
    await waitFor(`${what}: held keys ${want}`, 5, async () => (await held()) === want).catch(async () => {
      throw new Error(`${what}: held keys ${await held()}, not ${want}`);
    });
  };

  // A pad in another mapping: one line, and its buttons do nothing.
  await plug(1, '');
  await set(1, { buttons: [BUTTON.LEFT, BUTTON.START] });
  await waitFor('the line about the unmapped pad', 5, () => page.$eval('#message', (m) => /standard/.test(m.textContent)));
  await sleep(300);
  const message = await page.$eval('#message', (m) => m.textContent);
  if ((await probe(page)).held.length || (await probe(page)).state !== STATE_TITLE || message.match(/gamepad/g).length !== 1)
    throw new Error(`an unmapped pad was read, or reported more than once: "${message}"`);
  await unplug(1);

  await plug(0, 'standard');
  await push(BUTTON.START);
  await waitFor('a game started with Start', 30, async () => (await probe(page)).state === STATE_PLAY);
  for (const [state, keys, what] of [
    [{ buttons: [BUTTON.LEFT] }, [KEY.LEFT], 'd-pad left'],
    [{ axes: [0.2, -0.2] }, [], 'stick inside its dead zone'],
    [{ axes: [0.9, -0.9] }, [KEY.RIGHT, KEY.UP], 'stick up-right'],
    [{ buttons: [BUTTON.A, BUTTON.DOWN] }, [KEY.SHIFT, KEY.DOWN], 'A and d-pad down'],
    [{}, [], 'nothing pressed'],
  ]) {
    await set(0, state);
    await expectHeld(keys, what);
  }
  await push(BUTTON.START);
  await waitFor('pause with Start', 10, async () => (await probe(page)).state === STATE_PAUSED);
  await sleep(300);
  await push(BUTTON.START);
  await waitFor('end of the pause with Start', 10, async () => (await probe(page)).state === STATE_PLAY);
  await set(0, { buttons: [BUTTON.LEFT, BUTTON.A] });
  await expectHeld([KEY.LEFT, KEY.SHIFT], 'left and fire before the pad goes');
  await unplug(0);
  await expectHeld([], 'pad unplugged mid-press');
  await plug(0, 'standard');
  log('gamepad: d-pad and stick steer with a dead zone, A fires, Start pauses and resumes, an unplugged pad lets go, an unmapped one is ignored');

  const over = await sweepToGameOver(tools, page, (directions, firing) =>
    set(0, { buttons: firing ? [BUTTON.A] : [], axes: axesOf(directions) }), { who: 'gamepad' });
  log(`gamepad: game over at level ${over.level} with ${over.score} points`);

  // The chooser starts on "a": a, down to b, b, down to c, c, then B deletes the c.
  await waitFor('name entry', 30, async () => (await probe(page)).entryRow === 1);
  await waitFor('the chooser', 5, () => page.$eval('#chooser', (chooser) => !chooser.hidden));
  const letter = await page.$eval('#chooser b', (shown) => shown.textContent);
  if (letter !== '\u25b2 a \u25bc') throw new Error(`the chooser starts on "${letter}", not on "a"`);
  for (const button of [BUTTON.A, BUTTON.DOWN, BUTTON.A, BUTTON.DOWN, BUTTON.A, BUTTON.B, BUTTON.START]) await push(button);
  const saved = await waitFor('the name saved', 15, async () => {
    const now = await probe(page);
    return now.entryRow === 0 && now;
  });
  if (saved.firstName.trimEnd() !== 'ab' || saved.firstScore !== over.score) throw new Error(`after the chooser: ${JSON.stringify(saved)}`);
  await sleep(500);
  if ((await probe(page)).state !== STATE_TITLE) throw new Error('the Start that ended the name entry also started a game');
  log('gamepad: the chooser entered "ab" (add, down, add, down, add, delete, Start)');
  await context.close();
}

module.exports = { checkGamepad };
