// A player who sweeps from wall to wall firing until the first points, then
// without firing along the floor (Down on every other look keeps the ship
// low, where it runs into the pile) until the last ship is lost.
// steer(directions, firing) holds them through whatever input the test drives;
// whileEnding(), if given, is called on every look from the last ship lost to
// the end of the game-over picture; who names the player in the log.
'use strict';

const LEFT = 'left';
const RIGHT = 'right';
const DOWN = 'down';
const LOOKS_PER_SWEEP = 8;  // about half a second from one wall towards the other
const STATE_PLAY = 1;

async function sweepToGameOver({ log, waitFor, probe }, page, steer, { who, whileEnding = async () => {} }) {
  let looks = 0;
  let firing = true;
  let reported = Date.now();
  await waitFor('the last ship lost', 420, async () => {
    const heading = Math.floor(looks / LOOKS_PER_SWEEP) % 2 ? RIGHT : LEFT;
    await steer(firing || looks % 2 ? [heading] : [heading, DOWN], firing);
    looks += 1;
    const now = await probe(page);
    firing = now.score === 0;
    if (Date.now() - reported > 30000) (reported = Date.now()), log(`${who}: still playing: level ${now.level}, ${now.lives} lives, score ${now.score}`);
    return now.lives === 0;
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

module.exports = { sweepToGameOver, LEFT, RIGHT, DOWN };
