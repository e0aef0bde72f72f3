#pragma once

class Game;

// Two ways of linking these: TestProbe.cpp for the page the browser tests
// drive, FrameStep.cpp, without any probe, for the page players get.

// The game the test page's quarzoProbe() reports on and quarzoTestEndGame() ends.
void probeGame(Game& game);

// Runs one frame step of the game; on the test page the probe reports the mean
// cost of the play steps that did not wait for the browser.
void runFrameStep(Game& game);
