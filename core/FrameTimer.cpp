/*
 * Measures a frame as the counts between two reads of one clock, chosen at construction, and
 * scales them to seconds.
 */
#include "core/FrameTimer.h"

FrameTimer::FrameTimer(Clock& c) : clock(c) {
    highResolution = clock.performanceFrequency(frequency);
    if (highResolution) {
        previous = clock.performanceCounter();
        secondsPerCount = static_cast<float>(1.0 / static_cast<double>(frequency));
    } else {
        previous = read();
        secondsPerCount = 0.001f;
    }
}

// The millisecond clock is widened with a zero high half.
int64_t FrameTimer::read() {
    return highResolution ? clock.performanceCounter() : static_cast<int64_t>(clock.milliseconds());
}

void FrameTimer::update() {
    now = read();
    elapsed = static_cast<float>(static_cast<double>(now - previous) * secondsPerCount);
    previous = now;
}

// Leaves elapsed alone: seconds() still gives the last measured frame until the next update().
void FrameTimer::restart() { now = previous = read(); }
