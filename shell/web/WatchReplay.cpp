#include "shell/web/WatchReplay.h"

#include "game/Game.h"
#include "replay/Player.h"
#include "shell/web/BrowserYield.h"
#include "shell/web/CanvasSurfaceTable.h"
#include "shell/web/WebHost.h"

#include <new>

namespace {

// A display frame runs at most this many steps, so a tape of short frames
// cannot hold the page up.
constexpr int MAX_STEPS_PER_DISPLAY_FRAME = 16;
// Waits inside a step take their time as they come; between steps the tape's
// clock moves on by a frame, so a longer leap (a made-up file) is not waited for.
constexpr double MAX_LEAP_MS = 1000;

int speed = 1;
bool stopAsked = false;
bool running = false;

// The waits inside a watched step: visible time, shortened by the speed, with
// the picture of the moment on the canvas; none once stopped.
class WatchWaits final : public GameHost {
public:
    CanvasSurfaceTable* table = nullptr;

    void* window() override { return nullptr; }
    bool keyHeld(int) override { return false; }
    void sleep(int milliseconds) override {
        if (stopAsked) return;
        if (table) table->showHeldPicture();
        sleepVisible(milliseconds / speed);
    }
    void startLevelTimer() override {}
    void stopLevelTimer() override {}
    int32_t calendarTime() override { return 0; }
    void showError(const char* text) override { showPageMessage(text); }
    bool quitRequested() override { return false; }
};

// The tape's clock as the watched game reads it, noting where it stands, so
// the steps keep the recorded game's pace.
class PacedClock final : public Clock {
public:
    explicit PacedClock(Clock& tape) : tape(tape) {}

    bool performanceFrequency(int64_t& frequency) override { return tape.performanceFrequency(frequency); }
    int64_t performanceCounter() override { return last = tape.performanceCounter(); }
    uint32_t milliseconds() override { return static_cast<uint32_t>(last = tape.milliseconds()); }

    // The tape's time in milliseconds, as far as the game has read it.
    double tapeMilliseconds(int64_t countsPerSecond) const {
        return static_cast<double>(last) * 1000.0 / countsPerSecond;
    }

private:
    Clock& tape;
    int64_t last = 0;
};

// Display frames of visible time, each running the steps whose tape time is due.
class Pacer {
public:
    Pacer(const PacedClock& clock, int64_t countsPerSecond) : clock(clock), countsPerSecond(countsPerSecond) {}

    bool due() {
        const double tape = clock.tapeMilliseconds(countsPerSecond);
        const double now = visibleMilliseconds();
        // From the start, after a change of speed, and where the tape's clock
        // leaps further than any frame of a real game, the schedule runs from here.
        if (!started || paceSpeed != speed || visibleStart + (tape - tapeStart) / paceSpeed > now + MAX_LEAP_MS) {
            started = true;
            paceSpeed = speed;
            tapeStart = tape;
            visibleStart = now;
        }
        return visibleStart + (tape - tapeStart) / paceSpeed <= now;
    }

private:
    const PacedClock& clock;
    int64_t countsPerSecond;
    bool started = false;
    int paceSpeed = 1;
    double tapeStart = 0;
    double visibleStart = 0;
};

}  // namespace

bool validWatchSpeed(int s) { return s == 1 || s == 2 || s == 4; }

void setWatchSpeed(int s) {
    if (validWatchSpeed(s)) speed = s;
}

void stopWatching() {
    if (running) stopAsked = true;
}

bool watching() { return running; }

bool watchReplay(const Replay& replay, PlaybackResult& result, bool& stopped) {
    WatchWaits waits;
    ReplayPlayer player(replay, &waits);
    PacedClock clock(player.clock());
    // A display frame shows the last of its steps' pictures: at 2x and 4x it runs several.
    Game game(Build::ddraw, player.host(), clock,
              []() -> SurfaceTable* { return new (std::nothrow) CanvasSurfaceTable(true); });
    if (game.initialise() != 0) return false;
    auto& table = *static_cast<CanvasSurfaceTable*>(game.surfaces);
    waits.table = &table;
    const int64_t frequency = replay.header.counterFrequency;
    Pacer pacer(clock, frequency > 0 ? frequency : 1000);
    running = true;
    stopAsked = false;
    player.begin(game);
    while (!player.ended() && !stopAsked) {
        waitForDisplayFrame();
        for (int steps = 0; steps < MAX_STEPS_PER_DISPLAY_FRAME && !stopAsked && pacer.due(); ++steps)
            if (!player.step(game)) break;
        table.showHeldPicture();
    }
    stopped = stopAsked;
    running = false;
    stopAsked = false;
    result = player.result();
    return true;
}
