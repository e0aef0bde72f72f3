#pragma once

#include "core/Clock.h"

#include <cstdint>

// A clock read in whole counts: the performance counter where there is one,
// else the millisecond clock, widened with a zero high half (its wrap reads
// as a jump back).
class ClockCounts {
public:
    explicit ClockCounts(Clock& c) : clock(c) {
        highResolution = clock.performanceFrequency(frequency) && frequency > 0;
        if (!highResolution) frequency = 1000;
    }

    int64_t read() const {
        return highResolution ? clock.performanceCounter() : static_cast<int64_t>(clock.milliseconds());
    }
    int64_t perSecond() const { return frequency; }

private:
    Clock& clock;
    int64_t frequency = 1000;
    bool highResolution = false;
};
