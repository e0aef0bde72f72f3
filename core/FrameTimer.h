#pragma once

#include "core/Clock.h"

#include <cstdint>

// Seconds between two successive frames, from the performance counter or,
// where that is missing, the millisecond clock. No clamping: a slow frame is
// measured in full. A wait inside a frame step (an announcement, the pause)
// is no frame: restart() after it makes the next frame measure only itself.
class FrameTimer {
public:
    explicit FrameTimer(Clock& clock);

    void update();
    void restart();
    float seconds() const { return elapsed; }
    int64_t counter() const { return now; }

private:
    int64_t read();

    Clock& clock;
    int64_t now = 0;
    int64_t frequency = 0;
    bool highResolution = false;
    int64_t previous = 0;
    float elapsed = 1.0f;
    float secondsPerCount = 0.001f;
};
