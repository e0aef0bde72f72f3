#include "core/FramePacer.h"

FramePacer::FramePacer(Clock& c, int rate) : clock(c), framesPerSecond(rate) {
    highResolution = clock.performanceFrequency(frequency) && frequency > 0;
    if (!highResolution) frequency = 1000;
    start = read();
}

// The millisecond clock is widened with a zero high half; its wrap reads
// as a jump back and restarts the schedule.
int64_t FramePacer::read() {
    return highResolution ? clock.performanceCounter() : static_cast<int64_t>(clock.milliseconds());
}

double FramePacer::secondsToNextFrame() {
    const int64_t now = read();
    const int64_t next = boundary(frame + 1);
    const bool jumpedBack = now < boundary(frame);
    const bool overran = now >= boundary(frame + 2);
    if (jumpedBack || overran) {
        start = now;
        frame = 0;
        return 0;
    }
    ++frame;
    return now >= next ? 0 : static_cast<double>(next - now) / static_cast<double>(frequency);
}
