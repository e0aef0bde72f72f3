#pragma once

// What both programs do with their one window: the class "Quarzo", the
// window itself (a client area of 640 x 480 to start, resizable), the loading
// line and the window's own keys: Alt+Enter, and M for the music.

#include <windows.h>

// Registers the class and creates, shows and updates the window; none when
// either fails.
HWND createMainWindow(HINSTANCE instance, int showCommand, WNDPROC windowProc);
void drawLoadingLine(HWND window);
// Alt+Enter, which toggles the window between its frame and borderless over
// the whole screen; the character it types after is taken too. True when the
// message was one of them and has been handled.
bool takeWholeScreenKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// M mutes the music and M again brings it back, except while a name is typed
// in the high-score entry, where M is a letter. The key and the character it
// types are taken here, so the game reads nothing of it. True when the
// message was one of them and has been handled.
bool takeMusicKey(UINT message, WPARAM wParam, LPARAM lParam, bool typingName);
bool musicMuted();
