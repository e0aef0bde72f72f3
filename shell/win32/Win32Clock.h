#pragma once

// The frame timer's clocks on Windows: the performance counter, and the
// multimedia millisecond clock where there is none.

#include "core/Clock.h"

class Win32Clock final : public Clock {
public:
    bool performanceFrequency(int64_t& frequency) override;
    int64_t performanceCounter() override;
    uint32_t milliseconds() override;
};
