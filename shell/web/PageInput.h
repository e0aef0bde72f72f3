#pragma once

// Every way a hand reaches the page ends here: the keyboard, the touch
// controls, gamepads and the name field hold keys and type characters. A key
// stays held while any source holds it, so one source letting go never
// releases a key another still holds.

class Game;
class WebHost;

enum InputSource { SOURCE_KEYBOARD = 0, SOURCE_TOUCH = 1, SOURCE_GAMEPAD = 2 };

void listenToPage(Game& game, WebHost& host);

void holdKey(InputSource source, int virtualKey, bool held);
// Whether any source holds the key.
bool keyHeldByAny(int virtualKey);
// Everything held by every source, as when the page loses the focus.
void releaseAllKeys();
// Hands a typed character to the game's next ask, replacing one not yet asked for.
void typeKey(char key);
