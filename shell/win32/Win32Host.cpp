/*
 * Carries out the game's requests through Win32, sending level-timer changes to the thread that
 * owns the window.
 */
#include "shell/win32/Win32Host.h"

#include "game/Keys.h"

#include <ctime>

// The high bit means the key is down now.
bool Win32Host::keyHeld(int virtualKey) { return keysVisible && (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void Win32Host::sleep(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

void Win32Host::typeCharacter(WPARAM character) {
    // A zero is not stored, as it would wipe out a character still waiting to be read.
    if (const char typed = typedCharacter(character)) typedKey = typed;
}

int32_t Win32Host::calendarTime() { return static_cast<int32_t>(std::time(nullptr)); }

void Win32Host::showError(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK); }

void Win32Host::setLevelTimer(bool start) {
    const HWND window = mainWindow;
    // PostMessage does not wait for the window's thread.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        applyLevelTimerRequest(start);
    else
        PostMessageA(window, WM_LEVEL_TIMER, start, 0);
}

void Win32Host::applyLevelTimerRequest(WPARAM start) {
    if (start)
        SetTimer(mainWindow, LEVEL_TIMER_ID, LEVEL_TIMER_MS, nullptr);
    else
        KillTimer(mainWindow, LEVEL_TIMER_ID);
}
