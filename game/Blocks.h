#pragma once

// Kinds of falling block: the keys of the block images, and what shooting one earns.

constexpr int BLOCK_PLAIN = 1;
constexpr int BLOCK_SHOT = 2;
constexpr int BLOCK_SPEED = 3;
constexpr int BLOCK_GROUND = 4;  // a landed block's picture; never falls
constexpr int BLOCK_ENERGY = 5;
constexpr int BLOCK_SHOT_SPEED = 6;
constexpr int BLOCK_NO_EXTRAS = 7;
