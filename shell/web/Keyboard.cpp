/*
 * Turns the window's key events into the two kinds of input PageInput takes: keys held by code,
 * and characters typed once. One key-down may give both, while a key-up just lets go. The key
 * handlers return true for a key they used, which keeps the browser from acting on it as well.
 */
#include "shell/web/Keyboard.h"

#include "game/Keys.h"
#include "shell/web/PageInput.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

namespace {

struct HeldKey {
    const char* name;
    int code;
};

constexpr HeldKey HELD_KEYS[] = {
    {"ArrowLeft", KEY_LEFT}, {"ArrowUp", KEY_UP}, {"ArrowRight", KEY_RIGHT}, {"ArrowDown", KEY_DOWN},
    {"Shift", KEY_SHIFT},    {"F8", KEY_F8},      {" ", KEY_SPACE},
};

bool browserShortcut(const EmscriptenKeyboardEvent& event) { return event.ctrlKey || event.altKey || event.metaKey; }

EM_JS(bool, typingInNameField, (), { return Module.quarzoTypingName(); });

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    // Leaves before anything is held or typed.
    if (browserShortcut(*event) || typingInNameField()) return EM_FALSE;
    const int code = heldKeyCode(event->key);
    if (code) holdKey(SOURCE_KEYBOARD, code, true);
    const char typed = typedKey(event->key);
    if (typed) typeKey(typed);
    return code || typed ? EM_TRUE : EM_FALSE;
}

EM_BOOL onKeyUp(int, const EmscriptenKeyboardEvent* event, void*) {
    // No test for shortcuts or the name field here: a key pressed before Ctrl or before the field
    // took the focus must still be let go.
    const int code = heldKeyCode(event->key);
    if (code) holdKey(SOURCE_KEYBOARD, code, false);
    return code ? EM_TRUE : EM_FALSE;
}

// Key-ups and touch ends that happen elsewhere never arrive: nothing stays held.
EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void*) {
    releaseAllKeys();
    return EM_FALSE;
}

}  // namespace

int heldKeyCode(const char* keyName) {
    for (const HeldKey& key : HELD_KEYS)
        if (std::strcmp(keyName, key.name) == 0) return key.code;
    return 0;
}

char typedKey(const char* keyName) {
    if (std::strcmp(keyName, "Enter") == 0) return KEY_ENTER;
    if (std::strcmp(keyName, "Backspace") == 0) return KEY_BACKSPACE;
    // Names arrive as UTF-8, so an accented letter has at least two bytes and types nothing. The
    // empty name is tested first, as it has no second byte to read.
    if (keyName[0] == '\0' || keyName[1] != '\0') return 0;  // a named key, or more than one character
    return typedCharacter(static_cast<unsigned char>(keyName[0]));
}

void listenToKeyboard() {
    // On the window and in the capture phase, so keys arrive whichever element has the focus.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKeyUp);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onBlur);
}
