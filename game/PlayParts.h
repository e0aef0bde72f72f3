#pragma once

// The parts of a play step that live in files of their own, as plain
// functions over the one Game.

#include "game/Game.h"

// Positions are doubles; a picture goes to the pixel truncated toward zero.
inline int pixel(double position) { return static_cast<int>(position); }

// The landed block's picture, which also stands for every block in the
// collision tests: the block image added last, so the head of blockImages.
inline SurfaceHandle groundPicture(const Game& game) { return game.blockImages->head->surface; }
inline Entity& shipNode(const Game& game) { return *game.player->head; }

// A key the play reads.
bool playKeyHeld(Game& game, int virtualKey);

// Ship.cpp: steps 5 to 8 and 11 and 13 of a play step.
void steerShip(Game& game);
void slowShip(Game& game);
void fireShot(Game& game);
void bounceShip(Game& game);
void drawShip(Game& game);

// Shots.cpp: moving, drawing and testing the shots in flight.
void moveShots(Game& game);

// ScreenTransitions.cpp: the picture leaves the screen and the next one comes
// in; gdi slides it through the window, ddraw fades the gamma ramp.
void hideScreen(Game& game);
// ddraw presents the back buffer first; gdi slides it in from below.
void showScreen(Game& game);
