#pragma once

// What the game needs from Windows: the keyboard's state, typed characters,
// sleeping, the one-second level timer on the main window, the calendar,
// error boxes, the program's quit flag and the lock on score.dat. The window
// procedure, on its own thread, hands on what the game asks for here.

#include "game/GameHost.h"
#include "shell/FileLock.h"

#include <windows.h>

#include <atomic>

// Asks the main window's thread to start (wParam 1) or stop (0) the level
// timer: a window timer can only be set by the thread that owns the window.
constexpr UINT WM_LEVEL_TIMER = WM_APP + 1;
constexpr UINT_PTR LEVEL_TIMER_ID = 1;
constexpr UINT LEVEL_TIMER_MS = 1000;

class Win32Host final : public GameHost {
public:
    void setWindow(HWND window) { mainWindow = window; }

    void* window() override { return mainWindow; }
    bool keyHeld(int virtualKey) override;
    void sleep(int milliseconds) override;
    void startLevelTimer() override { setLevelTimer(true); }
    // Ticks counted but not yet taken belong to the timer stopped here.
    void stopLevelTimer() override {
        setLevelTimer(false);
        pendingTicks = 0;
    }
    int levelTimerTicks() override { return pendingTicks.exchange(0); }
    char nextTypedCharacter() override { return typedKey.exchange(0); }
    int32_t calendarTime() override;
    void showError(const char* text) override;
    bool quitRequested() override { return quit; }
    // Both programs may play from one folder at once.
    bool lockFile(const char* path, int milliseconds) override { return fileLock.lock(path, milliseconds); }
    void unlockFile() override { fileLock.unlock(); }

    void requestQuit() { quit = true; }
    // The window procedure's answer to WM_LEVEL_TIMER.
    void applyLevelTimerRequest(WPARAM start);

    // gdi: the window's thread only counts the level timer's ticks (WM_TIMER);
    // the game asks for them.
    void countLevelTimerTick() { ++pendingTicks; }
    // A WM_CHAR's character; characters that type nothing are dropped.
    void typeCharacter(WPARAM character);
    // gdi: while the window lacks the focus the game sees no key held.
    void setFocused(bool focused) { keysVisible = focused; }

private:
    void setLevelTimer(bool start);

    std::atomic<HWND> mainWindow{nullptr};
    std::atomic<bool> quit{false};
    std::atomic<int> pendingTicks{0};
    std::atomic<char> typedKey{0};
    std::atomic<bool> keysVisible{true};
    FileLock fileLock;
};
