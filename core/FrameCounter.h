#pragma once

#include "core/ClockCounts.h"

#include <cstdint>
#include <string>

// Counts the frames a loop shows and, once a second, reports how many there
// were and how long they took: the mean and longest time from the start of
// one frame to the next, and the mean time of the frame's own work (the rest
// is the pacing's wait).
class FrameCounter {
public:
    explicit FrameCounter(Clock& clock);

    // As a frame's work begins: the report of the second that ended, else "".
    std::string frameStarted();
    // As its work ends.
    void frameEnded();

private:
    ClockCounts counts;
    int64_t periodStart = 0;
    int64_t lastStart = -1;
    int64_t workStart = 0;
    int frames = 0;
    int64_t longest = 0;
    int64_t work = 0;
};
