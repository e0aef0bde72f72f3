#pragma once

// A host for tests and quarzo-headless: held keys and typed keys come from a
// script of frames, the clock is fake (sleeps cost no real time), and the
// level timer ticks by that clock.

#include "game/GameHost.h"
#include "core/FakeClock.h"
#include "shell/FileLock.h"
#include "shell/scripted/Keyboard.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class Game;

struct ScriptEvent {
    enum Type { down, up, press };
    int64_t frame;
    Type type;
    int key;  // virtual-key code
};

// Reads "FRAME down KEY", "FRAME up KEY" and "FRAME press KEY" lines; blank
// lines and lines starting with '#' are skipped. False with a message on a bad line.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

class ScriptedHost final : public GameHost {
public:
    // A frame is frameSeconds of the fake clock.
    ScriptedHost(FakeClock& clock, double frameSeconds);

    void setScript(std::vector<ScriptEvent> events);
    int64_t currentFrame() const;
    // Every event of the script has reached the game.
    bool scriptDone() const { return nextHeld >= script.size() && nextTyped >= script.size(); }

    // What the window's thread does between frame steps: the characters typed
    // by the key-downs due by now (a US layout, Shift as held in the script)
    // are handed on, the last one waiting for the game's next ask.
    void deliverKeys();
    void deliverKeys(Game&) { deliverKeys(); }  // for drivers that still name the game
    // For a driver that hands the ticks to the game another way (through a
    // recorder's levelTimerTick, as many or as few as it likes): each due by
    // now goes to tick, and from the first call on the game's asks here find none.
    void deliverTimerTicks(const std::function<void()>& tick);
    // Types a character for the game's next ask, as a key-down would.
    void type(char character) { typedKey = character; }

    // Called whenever the game waits inside a frame step (each sleep and each
    // poll of a held key), where the real shell's other thread would go on:
    // quarzo-headless takes screenshots there.
    std::function<void()> onWait;

    // Direct control for tests.
    void holdKey(int virtualKey, bool held);
    void requestQuit() { quit = true; }
    bool levelTimerRunning() const { return timerRunning; }
    const std::vector<std::string>& errors() const { return shownErrors; }
    int64_t sleptMilliseconds() const { return slept; }

    void* window() override { return nullptr; }
    bool keyHeld(int virtualKey) override;
    void sleep(int milliseconds) override;
    void startLevelTimer() override;
    void stopLevelTimer() override;
    // The ticks due by the fake clock since the last ask, while the timer runs.
    int levelTimerTicks() override;
    char nextTypedCharacter() override;
    int32_t calendarTime() override;
    void showError(const char* text) override;
    bool quitRequested() override { return quit; }
    // A real lock, in real time: two quarzo-headless runs may share a folder.
    bool lockFile(const char* path, int milliseconds) override { return fileLock.lock(path, milliseconds); }
    void unlockFile() override { fileLock.unlock(); }

private:
    void applyHeldKeys();
    int dueTicks();

    FakeClock& clock;
    double frameSeconds;
    std::vector<ScriptEvent> script;
    size_t nextHeld = 0;   // first held-key event not yet applied
    size_t nextTyped = 0;  // first key-down event not yet delivered
    std::set<int> held;
    bool typingShifted = false;  // Shift as of the last key-down delivered
    char typedKey = 0;           // delivered, not yet asked for
    bool timerRunning = false;
    double nextTick = 0;
    bool driverDeliversTicks = false;
    bool quit = false;
    int64_t slept = 0;
    std::vector<std::string> shownErrors;
    FileLock fileLock;
};
