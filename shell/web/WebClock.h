#pragma once

// The frame timer's clock in the browser: a 10 MHz counter, as on Windows,
// over the page's visible time, so a hidden tab leaves no long frame behind.

#include "core/Clock.h"

class WebClock final : public Clock {
public:
    bool performanceFrequency(int64_t& frequency) override;
    int64_t performanceCounter() override;
    uint32_t milliseconds() override;
};
