#pragma once

#include "core/Clock.h"

#include <cstdint>

// Seconds between two successive frames, from the performance counter or,
// where that is missing, the millisecond clock. No clamping: a frame that
// slept three seconds reports three seconds.
class FrameTimer {
public:
    explicit FrameTimer(Clock& clock);

    void update();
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
