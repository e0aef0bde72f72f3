/*
 * Turns key names into virtual-key codes, and codes into characters, from one table plus
 * arithmetic for letters and digits. The code keyCodeOf finds for a name can be handed to
 * characterOf together with the state of Shift.
 */
#include "shell/scripted/Keyboard.h"

#include "game/Keys.h"

namespace {

// A row is searched by name in one direction and by code in the other; a character of 0 means the
// key types nothing.
struct Key {
    const char* name;
    int virtualKey;
    char plain;
    char shifted;
};

// Letters and the top row's digits are named by themselves (below).
constexpr Key NAMED_KEYS[] = {
    {"space", KEY_SPACE, ' ', ' '},
    {"enter", KEY_ENTER, '\r', '\r'},
    {"backspace", KEY_BACKSPACE, '\b', '\b'},
    {"escape", KEY_ESCAPE, 0x1B, 0x1B},
    {"tab", 0x09, '\t', '\t'},
    {"left", KEY_LEFT, 0, 0},
    {"right", KEY_RIGHT, 0, 0},
    {"up", KEY_UP, 0, 0},
    {"down", KEY_DOWN, 0, 0},
    {"shift", KEY_SHIFT, 0, 0},
    {"pageup", 0x21, 0, 0},
    {"delete", 0x2E, 0, 0},
    {"f1", 0x70, 0, 0},
    {"f8", KEY_F8, 0, 0},
    {"semicolon", 0xBA, ';', ':'},
    {"equal", 0xBB, '=', '+'},
    {"comma", 0xBC, ',', '<'},
    {"minus", 0xBD, '-', '_'},
    {"period", 0xBE, '.', '>'},
    {"slash", 0xBF, '/', '?'},
    {"kp0", 0x60, '0', '0'},
    {"kp1", 0x61, '1', '1'},
    {"kp2", 0x62, '2', '2'},
    {"kp3", 0x63, '3', '3'},
    {"kp4", 0x64, '4', '4'},
    {"kp5", 0x65, '5', '5'},
    {"kp6", 0x66, '6', '6'},
    {"kp7", 0x67, '7', '7'},
    {"kp8", 0x68, '8', '8'},
    {"kp9", 0x69, '9', '9'},
    {"kpplus", 0x6B, '+', '+'},
    {"kpminus", 0x6D, '-', '-'},
    {"kpperiod", 0x6E, '.', '.'},
    {"kpslash", 0x6F, '/', '/'},
};

// Indexed by the digit, so it starts with what Shift and 0 type: for '2' the index is 2, which
// gives '@'.
constexpr char SHIFTED_DIGITS[] = ")!@#$%^&*(";

}  // namespace

int keyCodeOf(const std::string& name) {
    for (const Key& key : NAMED_KEYS)
        if (name == key.name) return key.virtualKey;
    // A letter's code is its capital, so "c" gives 'C' (0x43); a name in capitals is unknown.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    return 0;
}

unsigned characterOf(int virtualKey, bool shifted) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<unsigned>(shifted ? virtualKey : virtualKey - 'A' + 'a');
    // Keypad digits have codes from 0x60 on, outside this range, so the table answers for them and
    // Shift changes nothing.
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<unsigned char>(shifted ? SHIFTED_DIGITS[virtualKey - '0'] : virtualKey);
    for (const Key& key : NAMED_KEYS)
        if (key.virtualKey == virtualKey) return static_cast<unsigned char>(shifted ? key.shifted : key.plain);
    return 0;
}
