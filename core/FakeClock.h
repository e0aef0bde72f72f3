#pragma once

#include "core/Clock.h"

#include <cmath>

// A clock that moves only when told to, so tests step time exactly.
// With step > 0 every read of the counter first moves it on by step
// seconds: each frame then measures exactly one step, however many
// reads a blocking loop makes.
class FakeClock final : public Clock {
public:
    explicit FakeClock(bool hasPerformanceCounter = true, int64_t countsPerSecond = 10'000'000)
        : hasCounter(hasPerformanceCounter), frequency(countsPerSecond) {}

    void advance(double seconds) {
        counts += static_cast<int64_t>(std::llround(seconds * static_cast<double>(frequency)));
    }
    void setStep(double seconds) { step = seconds; }
    double seconds() const { return static_cast<double>(counts) / static_cast<double>(frequency); }

    bool performanceFrequency(int64_t& out) override {
        out = frequency;
        return hasCounter;
    }
    int64_t performanceCounter() override {
        if (step > 0) advance(step);
        return counts;
    }
    uint32_t milliseconds() override {
        if (step > 0) advance(step);
        return static_cast<uint32_t>(counts * 1000 / frequency);
    }

private:
    bool hasCounter;
    int64_t frequency;
    int64_t counts = 0;
    double step = 0;
};
