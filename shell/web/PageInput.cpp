#include "shell/web/PageInput.h"

#include "game/Game.h"
#include "game/Keys.h"
#include "shell/web/WebHost.h"

#include <emscripten.h>

#include <array>
#include <cstdint>

namespace {

constexpr int SOURCES = 3;

Game* inputGame = nullptr;
WebHost* inputHost = nullptr;
std::array<uint8_t, 256> heldBy{};  // one bit per source

bool validKey(int virtualKey) { return virtualKey > 0 && virtualKey < static_cast<int>(heldBy.size()); }

}  // namespace

void listenToPage(Game& game, WebHost& host) {
    inputGame = &game;
    inputHost = &host;
}

void holdKey(InputSource source, int virtualKey, bool held) {
    if (!validKey(virtualKey)) return;
    const uint8_t bit = static_cast<uint8_t>(1u << source);
    heldBy[virtualKey] = held ? heldBy[virtualKey] | bit : heldBy[virtualKey] & ~bit;
    inputHost->setKeyHeld(virtualKey, heldBy[virtualKey] != 0);
}

bool keyHeldByAny(int virtualKey) { return validKey(virtualKey) && heldBy[virtualKey] != 0; }

void releaseAllKeys() {
    heldBy.fill(0);
    inputHost->releaseAllKeys();
}

void typeKey(char key) { inputHost->type(key); }

// The page's scripts (touch, gamepad, name field) call these.
extern "C" {

EMSCRIPTEN_KEEPALIVE void quarzoHoldKey(int source, int virtualKey, int held) {
    if (source > SOURCE_KEYBOARD && source < SOURCES) holdKey(static_cast<InputSource>(source), virtualKey, held != 0);
}

// What a character types by the game's rule (0 for nothing), for the name field.
EMSCRIPTEN_KEEPALIVE int quarzoTypedCharacter(unsigned long character) { return typedCharacter(character); }

// Types a key the game has not yet been given; 0 while the previous one waits
// to be asked for or, asked for, to be taken by the name entry.
EMSCRIPTEN_KEEPALIVE int quarzoTypeKey(int key) {
    if (inputHost->typedWaiting() || inputGame->typedKey) return 0;
    typeKey(static_cast<char>(key));
    return 1;
}

// The row (1 to 10) whose name is being typed, 0 when no name is.
EMSCRIPTEN_KEEPALIVE int quarzoNameRow() { return inputGame->entryRow; }

}  // extern "C"
