// The page players get: nothing to probe, and a frame step is only the step.
// The browser tests link TestProbe.cpp in its place.

#include "shell/web/TestProbe.h"

#include "game/Game.h"

void probeGame(Game&) {}

void runFrameStep(Game& game) { game.frameStep(); }
