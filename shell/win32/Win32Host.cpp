/*
 * Carries the game's requests to Windows and brings timer ticks back to the game's thread, where
 * they are handed on after each sleep.
 */
#include "shell/win32/Win32Host.h"

#include <ctime>

bool Win32Host::keyHeld(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void Win32Host::sleep(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
    takeLevelTimerTicks();
}

void Win32Host::takeLevelTimerTicks() {
    // The exchange empties the counter in one step, so a tick counted meanwhile waits for the next
    // call.
    for (int ticks = pendingTicks.exchange(0); ticks > 0 && onLevelTimerTick; --ticks) onLevelTimerTick();
}

int32_t Win32Host::calendarTime() { return static_cast<int32_t>(std::time(nullptr)); }

void Win32Host::showError(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK); }

void Win32Host::setLevelTimer(bool start) {
    const HWND window = mainWindow;
    // Posting does not wait: from another thread, the timer changes only when the window's thread
    // handles the message.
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
