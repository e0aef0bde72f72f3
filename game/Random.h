#pragma once

#include <cstdint>

// The Windows runtime's rand/srand arithmetic, so both programs behave the
// same on every compiler and a seeded run replays exactly.
class Random {
public:
    void seed(uint32_t value) { state = value; }
    // 0 to 32767, as rand().
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }

private:
    uint32_t state = 1;
};
