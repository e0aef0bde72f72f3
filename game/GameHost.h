#pragma once

#include <cstdint>

// Everything the game needs from the operating system, and nothing more.
class GameHost {
public:
    virtual ~GameHost() = default;

    // The window the display is opened on (opaque to the game).
    virtual void* window() = 0;
    // Whether the key with this virtual-key code is held down now, as far as
    // the game may see it (not while the gdi window lacks the focus).
    virtual bool keyHeld(int virtualKey) = 0;
    virtual void sleep(int milliseconds) = 0;
    // The one-second level countdown timer of the gdi program, and its ticks
    // since the last ask (a stopped timer's ticks not yet asked for are gone).
    virtual void startLevelTimer() = 0;
    virtual void stopLevelTimer() = 0;
    virtual int levelTimerTicks() { return 0; }
    // The character typed since the last ask, as typedCharacter gives it
    // (a later one replaces one not yet asked for); 0 when none was.
    virtual char nextTypedCharacter() { return 0; }
    // Calendar time in seconds, as the runtime's time().
    virtual int32_t calendarTime() = 0;
    // A message box with caption "Error" and an OK button, no owner window.
    virtual void showError(const char* text) = 0;
    // The program is shutting down: waiting loops must end.
    virtual bool quitRequested() = 0;

    // A game starts (Space on the title) and ends (its row confirmed with
    // this name, or the game over without a row, name empty): a replay
    // records what the game reads in between.
    virtual void gameStarts() {}
    virtual void gameEnds(const char* /*name*/) {}

    // Sharing score.dat with other copies of the game, where they may run at
    // once. An exclusive lock on the file at path (made if missing) that other
    // copies respect and the system drops if this one dies, had within the
    // given wait; false when it was not. Where no other copy can reach the
    // files there is nothing to lock.
    virtual bool lockFile(const char* /*path*/, int /*milliseconds*/) { return true; }
    virtual void unlockFile() {}
    // Whether another copy saved score.dat since this was last asked, where
    // the host learns of it (the browser's tabs tell each other).
    virtual bool scoreFileChangedElsewhere() { return false; }
};
