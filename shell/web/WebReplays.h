#pragma once

// Every game the page plays is recorded. When one ends, its raw tape goes to
// the page (replays.js), which packs it with the browser's compression
// stream and has the file made here. Files the page opens come back here to
// be read, and are watched between the live game's frame steps.

class Game;
class ReplayRecorder;

void recordEveryGame(ReplayRecorder& recorder, Game& game);

// Between the live game's frame steps: an ended game's tape goes to the
// page, and a replay the page asked for is watched while the live game sits
// on its title between games.
void betweenLiveFrameSteps();
