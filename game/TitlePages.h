#pragma once

// The pages of the attract sequence and the modes their drawing runs in.

constexpr int PAGE_SYMBOLS = 1;
constexpr int PAGE_SCORES = 2;
constexpr int PAGE_GREETINGS = 3;
constexpr int PAGE_CREDITS = 6;
// After the high scores, only where a board has answered.
constexpr int PAGE_WORLD = 7;

// Credits, symbols, greetings and the world table.
constexpr int MODE_SHOW = 1;  // fade in and stay
constexpr int MODE_HIDE = 0;  // fade out

// The high-score page.
constexpr int MODE_SLIDE_IN = 1;  // rows to the panel; takes a name
constexpr int MODE_SLIDE_OUT = 2;

class Game;

// A table page's title and column heads, as the high-score page draws them.
void drawTableHeader(Game& game, const char* title, int titleX);
