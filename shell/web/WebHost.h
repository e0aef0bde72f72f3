#pragma once

// What the game needs from the browser: the held-key table the page's key
// events keep, waits that yield to the browser, the calendar over visible
// time, one line on the page for errors, and word that another tab saved a
// high score. The level timer belongs to the gdi program and is not used
// here. The tab's files are its own, so score.dat needs no lock: the page
// shares the table between tabs under the browser's lock (storage.js).

#include "game/GameHost.h"

#include <array>

class WebHost final : public GameHost {
public:
    WebHost();

    void setKeyHeld(int virtualKey, bool held);
    void releaseAllKeys() { held.fill(false); }
    // A typed character for the game's next ask, replacing one not yet asked for.
    void type(char character) { typed = character; }
    bool typedWaiting() const { return typed != 0; }

    void* window() override { return nullptr; }
    bool keyHeld(int virtualKey) override;
    void sleep(int milliseconds) override;
    void startLevelTimer() override {}
    void stopLevelTimer() override {}
    char nextTypedCharacter() override {
        const char character = typed;
        typed = 0;
        return character;
    }
    int32_t calendarTime() override;
    void showError(const char* text) override;
    bool quitRequested() override { return false; }
    bool scoreFileChangedElsewhere() override;

private:
    std::array<bool, 256> held{};
    char typed = 0;
    int32_t startTime;
};

// Shows one line of text under the game on the page.
void showPageMessage(const char* text);
