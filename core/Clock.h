#pragma once

#include <cstdint>

// The two clocks the frame timer can read: the high-resolution performance
// counter, and the millisecond clock used where that counter is missing.
class Clock {
public:
    virtual ~Clock() = default;
    // Counts per second of the performance counter; false when there is none.
    virtual bool performanceFrequency(int64_t& frequency) = 0;
    virtual int64_t performanceCounter() = 0;
    virtual uint32_t milliseconds() = 0;
};
