// A player who sweeps from wall to wall firing until the first points, then
// flies into the pile until the last ship is lost: down to the floor over the
// nearest column with a block in the bottom row, where it rests until the
// block has drained its energy. Sweeping along the floor instead, it
// waited for blocks to land where it passed, and a game took four to seven
// minutes or more.
// steer(directions, firing) holds them through whatever input the test drives;
// whileEnding(), if given, is called on every look from the last ship lost to
// the end of the game-over picture; who names the player in the log.
'use strict';

const LEFT = 'left';
const RIGHT = 'right';
const UP = 'up';
const DOWN = 'down';
const LOOKS_PER_SWEEP = 8;  // about half a second from one wall towards the other
const STATE_PLAY = 1;

// The ship's reach and how it moves: it speeds up or slows down by half a
// pixel a second in each of the page's 60 steps a second, twice that after
// a respawn; let go, an axis slows down as fast as it speeds up.
const FLOOR_Y = 400;
const RIGHT_WALL_X = 590;
const SHIP_WIDTH = 48;
const COLUMN_WIDTH = 32;
const SLOWING = 30;      // pixels a second, each second
const LOOK_LAG = 0.2;    // seconds a look may be old by the time its keys are held
const NEAR_ENOUGH = 6;   // pixels: the ship still covers most of its column

// Which way to hold on one axis to come to rest at target: towards it while
// letting go would still stop the ship there.
function towards(position, velocity, target) {
  const distance = target - position;
  if (Math.abs(distance) <= NEAR_ENOUGH) return 0;
  const closing = Math.sign(velocity) === Math.sign(distance) ? Math.abs(velocity) : 0;
  return closing * closing / (2 * SLOWING) + closing * LOOK_LAG < Math.abs(distance) ? Math.sign(distance) : 0;
}

// The directions that take the ship to rest on the floor over the floor block
// nearest to it, or straight down while there is none.
function intoThePile({ ship: [x, y, velocityX, velocityY], floorBlocks }) {
  const column = Math.floor((x + SHIP_WIDTH / 2) / COLUMN_WIDTH);
  const nearest = floorBlocks.reduce((best, each) => (best === null || Math.abs(each - column) < Math.abs(best - column) ? each : best), null);
  const targetX = nearest === null ? x : Math.min(RIGHT_WALL_X, Math.max(0, nearest * COLUMN_WIDTH - (SHIP_WIDTH - COLUMN_WIDTH) / 2));
  const across = towards(x, velocityX, targetX);
  const down = towards(y, velocityY, FLOOR_Y);
  return [...(across ? [across < 0 ? LEFT : RIGHT] : []), ...(down ? [down < 0 ? UP : DOWN] : [])];
}

// A hit needs a falling block to cross the line of a shot: at level 1 the
// first may take a minute or more.
async function sweepUntilScored({ waitFor, probe }, page, steer) {
  let looks = 0;
  return waitFor('the first points', 300, async () => {
    await steer([Math.floor(looks++ / LOOKS_PER_SWEEP) % 2 ? RIGHT : LEFT], true);
    const now = await probe(page);
    return now.score > 0 && now;
  });
}

async function crashToGameOver({ log, waitFor, probe }, page, steer, { who, whileEnding = async () => {} }) {
  let reported = Date.now();
  await waitFor('the last ship lost', 300, async () => {
    const now = await probe(page);
    if (Date.now() - reported > 30000) (reported = Date.now()), log(`${who}: still playing: level ${now.level}, ${now.lives} lives, score ${now.score}`);
    if (now.lives === 0) return true;
    await steer(intoThePile(now), false);
    return false;
  });
  // Let go before the game is over: in the name entry that follows the game
  // over picture, a pad's directions choose letters.
  await steer([], false);
  return waitFor('game over', 60, async () => {
    const now = await probe(page);
    if (now.state === STATE_PLAY) await whileEnding();
    return now.state !== STATE_PLAY && now;
  });
}

// With scoring off, the ship goes for the pile from the start and never fires.
async function sweepToGameOver(tools, page, steer, { scoring = true, ...options }) {
  if (scoring) await sweepUntilScored(tools, page, steer);
  return crashToGameOver(tools, page, steer, options);
}

// steer() through the keyboard: arrows, and Shift to fire.
function keyboardSteer(page) {
  const KEYS = { [LEFT]: 'ArrowLeft', [RIGHT]: 'ArrowRight', [UP]: 'ArrowUp', [DOWN]: 'ArrowDown' };
  const held = new Set();
  return async (directions, firing) => {
    const wanted = new Set(directions.map((direction) => KEYS[direction]).concat(firing ? ['Shift'] : []));
    for (const key of [...held]) if (!wanted.has(key)) await page.keyboard.up(key), held.delete(key);
    for (const key of wanted) if (!held.has(key)) await page.keyboard.down(key), held.add(key);
  };
}

// Each direction as a stick or pad axis pair, x to the right and y down.
const AXES = { [LEFT]: [-1, 0], [RIGHT]: [1, 0], [UP]: [0, -1], [DOWN]: [0, 1] };
const axesOf = (directions) => directions.map((direction) => AXES[direction]).reduce(([x, y], [dx, dy]) => [x + dx, y + dy], [0, 0]);

module.exports = { sweepToGameOver, sweepUntilScored, crashToGameOver, keyboardSteer, axesOf };
