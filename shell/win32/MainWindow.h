#pragma once

// What both programs do with their one window: the class "Quarzo", the
// window itself, the loading line, and typed keys handed to the game.

#include "game/Game.h"

#include <windows.h>

// Registers the class and creates, shows and updates the window; none when
// either fails.
HWND createMainWindow(HINSTANCE instance, int showCommand, WNDPROC windowProc);
void drawLoadingLine(HWND window);
// A WM_CHAR's character as the game reads it: lastKey, then keyPressed.
// Characters that type nothing are not delivered.
void deliverTypedCharacter(Game& game, WPARAM character);
