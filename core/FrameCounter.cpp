/*
 * Sums frames and their work between frameStarted and frameEnded, called in turn, until
 * frameStarted finds a full second gone, reports the means and clears the sums.
 */
#include "core/FrameCounter.h"

#include <algorithm>
#include <cstdio>

FrameCounter::FrameCounter(Clock& clock) : counts(clock), periodStart(counts.read()) {}

std::string FrameCounter::frameStarted() {
    const int64_t now = counts.read();
    // lastStart is -1 before the first frame, which has no earlier start to measure from.
    if (lastStart >= 0) longest = std::max(longest, now - lastStart);
    lastStart = now;
    workStart = now;

    const int64_t period = now - periodStart;
    const int64_t frequency = counts.perSecond();
    // With no finished frame the means would divide by zero, so the period runs on.
    if (period < frequency || frames == 0) return "";
    const double toMs = 1000.0 / static_cast<double>(frequency);
    char line[128];
    std::snprintf(line, sizeof line, "fps %.1f frame %.2f ms longest %.2f ms work %.2f ms",
                  frames * static_cast<double>(frequency) / static_cast<double>(period),
                  static_cast<double>(period) * toMs / frames, static_cast<double>(longest) * toMs,
                  static_cast<double>(work) * toMs / frames);
    periodStart = now;
    frames = 0;
    longest = 0;
    work = 0;
    return line;
}

void FrameCounter::frameEnded() {
    work += counts.read() - workStart;
    ++frames;
}
