#include "core/FrameCounter.h"

#include <algorithm>
#include <cstdio>

FrameCounter::FrameCounter(Clock& c) : clock(c) {
    highResolution = clock.performanceFrequency(frequency) && frequency > 0;
    if (!highResolution) frequency = 1000;
    periodStart = read();
}

int64_t FrameCounter::read() {
    return highResolution ? clock.performanceCounter() : static_cast<int64_t>(clock.milliseconds());
}

std::string FrameCounter::frameStarted() {
    const int64_t now = read();
    if (lastStart >= 0) longest = std::max(longest, now - lastStart);
    lastStart = now;
    workStart = now;

    const int64_t period = now - periodStart;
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
    work += read() - workStart;
    ++frames;
}
