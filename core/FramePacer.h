#pragma once

#include "core/ClockCounts.h"

#include <cstdint>

// The schedule of a loop that runs one frame each 1/framesPerSecond s.
// Boundaries follow from the schedule's start, so waits never drift. A frame
// that ends late lets the next one start at once (it hurries by at most one
// frame); one that ends more than a frame late, or a clock that jumps either
// way, starts the schedule again from now, so there is never a burst.
class FramePacer {
public:
    explicit FramePacer(Clock& clock, int framesPerSecond = 60);

    // After a frame: seconds to wait until the next boundary, 0 when the
    // next frame is due already.
    double secondsToNextFrame();
    // The clock's counts per second (1000 with the millisecond clock).
    int64_t countsPerSecond() const { return counts.perSecond(); }

private:
    int64_t boundary(int64_t frame) const { return start + frame * counts.perSecond() / framesPerSecond; }

    ClockCounts counts;
    int framesPerSecond;
    int64_t start = 0;
    int64_t frame = 0;  // the frame now running, counted from start
};
