#pragma once

#include <cstdint>

class Game;

// A hash of everything the rules carry from frame to frame (score, lives,
// energy, level and its time, the ship, the shots, the falling blocks, the
// pile and the random generator), so two runs that drift apart differ at the
// next checkpoint.
uint64_t hashGameState(const Game& game);
