#pragma once

// What the game needs from Windows: the keyboard's state, sleeping, the
// one-second level timer on the main window, the calendar, error boxes, the
// program's quit flag and the lock on score.dat.

#include "game/GameHost.h"
#include "shell/FileLock.h"

#include <windows.h>

#include <atomic>
#include <functional>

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
    // the game's thread takes them before each frame step and after each
    // sleep, and hands each to onLevelTimerTick, so a replay holds them where
    // the game saw them.
    void countLevelTimerTick() { ++pendingTicks; }
    void takeLevelTimerTicks();
    std::function<void()> onLevelTimerTick;  // set before the game's thread starts

private:
    void setLevelTimer(bool start);

    std::atomic<HWND> mainWindow{nullptr};
    std::atomic<bool> quit{false};
    std::atomic<int> pendingTicks{0};
    FileLock fileLock;
};
