/*
 * Waits by suspending the game's loop: each suspension is counted and followed by the yield task.
 * pictureShown records that a picture has gone up since the last wait for a display frame, which
 * makes the next picture wait.
 */
#include "shell/web/BrowserYield.h"

#include <emscripten.h>

#include <algorithm>

namespace {

// A short slice keeps the music topped up during long waits.
constexpr int SLEEP_SLICE_MS = 10;

void (*yieldTask)() = nullptr;
bool pictureShown = false;
long waits = 0;

void runYieldTask() {
    if (yieldTask) yieldTask();
}

EM_ASYNC_JS(void, nextAnimationFrame, (), { await Module.quarzoFrames.next(); });

}  // namespace

EM_JS(double, visibleNowJs, (), { return Module.quarzoClock.now(); });

void setYieldTask(void (*task)()) { yieldTask = task; }

void waitForDisplayFrame() {
    ++waits;
    nextAnimationFrame();
    pictureShown = false;
    runYieldTask();
}

void beforeShowingPicture() {
    if (pictureShown) waitForDisplayFrame();
    pictureShown = true;
}

void sleepVisible(int milliseconds) {
    const double end = visibleMilliseconds() + milliseconds;
    for (double now = visibleMilliseconds(); now < end; now = visibleMilliseconds()) {
        ++waits;
        // At least 1, as a remainder of 0.3 ms would be cut to a sleep of 0.
        emscripten_sleep(static_cast<unsigned>(std::clamp(end - now, 1.0, double(SLEEP_SLICE_MS))));
        runYieldTask();
    }
}

long browserWaits() { return waits; }

double visibleMilliseconds() { return visibleNowJs(); }
