/*
 * Derives both the counter and the millisecond reading from the page's visible time, so the two
 * advance and stand still together.
 */
#include "shell/web/WebClock.h"

#include "shell/web/BrowserYield.h"

#include <cmath>

namespace {

constexpr int64_t COUNTS_PER_SECOND = 10000000;
constexpr double COUNTS_PER_MILLISECOND = COUNTS_PER_SECOND / 1000.0;

}  // namespace

bool WebClock::performanceFrequency(int64_t& frequency) {
    frequency = COUNTS_PER_SECOND;
    return true;
}

int64_t WebClock::performanceCounter() {
    // 1.5 visible milliseconds give 15000 counts.
    return static_cast<int64_t>(std::llround(visibleMilliseconds() * COUNTS_PER_MILLISECOND));
}

// Wraps to 0 after about 49.7 days of visible time.
uint32_t WebClock::milliseconds() { return static_cast<uint32_t>(std::llround(visibleMilliseconds())); }
