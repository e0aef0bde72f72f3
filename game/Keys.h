#pragma once

#include "game/Font.h"

#include <cstring>

// Virtual-key codes the game polls; Backspace's and Enter's are also the
// characters they type.
constexpr int KEY_BACKSPACE = 0x08;
constexpr int KEY_ENTER = 0x0D;
constexpr int KEY_SHIFT = 0x10;
constexpr int KEY_ESCAPE = 0x1B;
constexpr int KEY_SPACE = 0x20;
constexpr int KEY_LEFT = 0x25;
constexpr int KEY_UP = 0x26;
constexpr int KEY_RIGHT = 0x27;
constexpr int KEY_DOWN = 0x28;
constexpr int KEY_F8 = 0x77;

// A typed character as every host hands it to the game: a
// letter lower-cased, a digit, space or a mark of the font as itself,
// Backspace 8 and Enter 13; 0 for every other character, which types nothing.
inline char typedCharacter(unsigned long character) {
    if (character == KEY_BACKSPACE || character == KEY_ENTER) return static_cast<char>(character);
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    if (character == 0 || character >= 128 || !std::strchr(FONT_CHARACTERS, static_cast<int>(character))) return 0;
    return static_cast<char>(character);
}
