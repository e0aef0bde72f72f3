#pragma once

class Game;

// The game the page's quarzoProbe() reports on and quarzoTestEndGame() ends.
void probeGame(Game& game);

// Runs one frame step of the game; the probe reports the mean cost of the play
// steps that did not wait for the browser.
void runFrameStep(Game& game);
