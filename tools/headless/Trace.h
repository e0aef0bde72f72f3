#pragma once

class Game;

// --trace: one JSON object for the frame just played.
void printTrace(long long frame, const Game& game);
