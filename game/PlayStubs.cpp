// Placeholders until the game itself is written.
#include "game/Game.h"

// Empty bodies satisfy the linker while play does nothing; a program can link these or the real
// definitions, not both, since each member may be defined only once.
void Game::newGame() {}
void Game::startLevel() {}
void Game::respawn() {}
void Game::revealSprite(SurfaceHandle, double, double) {}
void Game::playStep() {}
void Game::countdownTick() {}
void Game::spawnBubbles(int, double, double, int, int) {}
void Game::updateBubbles() {}
void Game::spawnDebris(int, double, double) {}
void Game::updateDebris() {}
void Game::spawnDust(double, double, double) {}
void Game::updateDust() {}
void Game::drawHud() {}
void Game::pause() {}
void Game::gameOver() {}
void Game::spawnFallingBlock() {}
// Zero reports no hit.
int Game::updateFallingBlocks() { return 0; }
