/*
 * Tells a loop how long to wait by comparing the clock with boundaries counted from a movable
 * start.
 */
#include "core/FramePacer.h"

FramePacer::FramePacer(Clock& clock, int rate) : counts(clock), framesPerSecond(rate), start(counts.read()) {}

double FramePacer::secondsToNextFrame() {
    const int64_t now = counts.read();  // the millisecond clock's wrap restarts the schedule
    const int64_t next = boundary(frame + 1);
    const bool jumpedBack = now < boundary(frame);
    // At 60 frames and 1000 counts per second, frame 0 overruns from count 33.
    const bool overran = now >= boundary(frame + 2);
    if (jumpedBack || overran) {
        start = now;
        frame = 0;
        return 0;
    }
    ++frame;
    return now >= next ? 0 : static_cast<double>(next - now) / static_cast<double>(counts.perSecond());
}
