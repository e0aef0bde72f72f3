/*
 * Wraps a GameHost by reference and does not own it, so the wrapped host must outlive the wrapper.
 */
#pragma once

#include "game/GameHost.h"

// A host that passes every call on to another: a wrapper that records,
// measures or scripts the game's calls overrides only those it touches.
class ForwardingHost : public GameHost {
public:
    explicit ForwardingHost(GameHost& real) : real(real) {}

    void* window() override { return real.window(); }
    bool keyHeld(int virtualKey) override { return real.keyHeld(virtualKey); }
    void sleep(int milliseconds) override { real.sleep(milliseconds); }
    void startLevelTimer() override { real.startLevelTimer(); }
    void stopLevelTimer() override { real.stopLevelTimer(); }
    // GameHost gives this call a default body, so leaving out the override would still compile but
    // always answer 0 and lose the real host's ticks.
    int levelTimerTicks() override { return real.levelTimerTicks(); }
    char nextTypedCharacter() override { return real.nextTypedCharacter(); }
    int32_t calendarTime() override { return real.calendarTime(); }
    void showError(const char* text) override { real.showError(text); }
    bool quitRequested() override { return real.quitRequested(); }
    void gameStarts() override { real.gameStarts(); }
    void gameEnds(const char* name) override { real.gameEnds(name); }
    // The base version answers true without locking; forwarding keeps a failed lock visible to the
    // game.
    bool lockFile(const char* path, int milliseconds) override { return real.lockFile(path, milliseconds); }
    void unlockFile() override { real.unlockFile(); }
    bool scoreFileChangedElsewhere() override { return real.scoreFileChangedElsewhere(); }

protected:
    // Protected so that a derived wrapper can still pass on a call it overrides.
    GameHost& real;
};
