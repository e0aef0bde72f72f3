#pragma once

#include "core/Clock.h"

// A clock that passes every reading on to another: a wrapper that records or
// measures the readings overrides only those it touches.
class ForwardingClock : public Clock {
public:
    explicit ForwardingClock(Clock& real) : real(real) {}

    bool performanceFrequency(int64_t& frequency) override { return real.performanceFrequency(frequency); }
    int64_t performanceCounter() override { return real.performanceCounter(); }
    uint32_t milliseconds() override { return real.milliseconds(); }

protected:
    Clock& real;
};
