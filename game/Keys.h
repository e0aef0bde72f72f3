#pragma once

// Virtual-key codes the game polls or reads from typed keys.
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

// A key-down's virtual-key code as the game stores it in lastKey: the low
// byte lower-cased in the default locale, so only 'A' to 'Z' change.
// Converted through unsigned char, which gives the same codes for every key
// without handing tolower a negative value.
inline char typedKeyCode(unsigned long virtualKey) {
    const unsigned char code = static_cast<unsigned char>(virtualKey & 0xFF);
    return static_cast<char>(code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code);
}
