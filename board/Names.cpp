/*
 * Accepts names whose every byte typedCharacter returns unchanged, barring control keys; an empty
 * name passes.
 */
#include "board/Names.h"

#include "game/Keys.h"
#include "replay/ReplayFile.h"

bool typableName(const std::string& name) {
    if (name.size() > MAX_NAME_BYTES) return false;
    for (unsigned char c : name)
        if (c == 0 || c == KEY_BACKSPACE || c == KEY_ENTER || typedCharacter(c) != static_cast<char>(c)) return false;
    return true;
}
