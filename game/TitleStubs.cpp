// Placeholders until the title sequence and high-score table are written.
#include "game/Game.h"

void Game::titleStep() {}
void Game::drawVersion() {}
void Game::drawBorders() {}
void Game::drawRasterBars() {}
void Game::drawSymbolsPage(int) {}
void Game::drawCreditsPage(int) {}
void Game::drawGreetingsPage(int) {}
int Game::loadScores() { return 0; }
void Game::saveScores() {}
void Game::insertHighScore() {}
void Game::drawScorePage(int) {}
