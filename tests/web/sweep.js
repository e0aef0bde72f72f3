// A player who sweeps from wall to wall firing until the first points, then
// without firing along the floor (Down on every other look keeps the ship
// low, where it runs into the pile) until the game is over. steer(directions, firing) holds them through whatever input the test
// drives.
'use strict';

const LEFT = 'left';
const RIGHT = 'right';
const DOWN = 'down';
const LOOKS_PER_SWEEP = 8;  // about half a second from one wall towards the other
const STATE_PLAY = 1;

async function sweepToGameOver({ log, waitFor, probe }, page, steer, seconds = 420) {
  let looks = 0;
  let firing = true;
  let reported = Date.now();
  const over = await waitFor('game over', seconds, async () => {
    const heading = Math.floor(looks / LOOKS_PER_SWEEP) % 2 ? RIGHT : LEFT;
    await steer(firing || looks % 2 ? [heading] : [heading, DOWN], firing);
    looks += 1;
    const now = await probe(page);
    firing = now.score === 0;
    if (Date.now() - reported > 30000) (reported = Date.now()), log(`still playing: level ${now.level}, ${now.lives} lives, score ${now.score}`);
    return now.state !== STATE_PLAY && now.lives === 0 && now;
  });
  await steer([], false);
  return over;
}

module.exports = { sweepToGameOver, LEFT, RIGHT, DOWN };
