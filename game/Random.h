#pragma once

#include <cstdint>

// The Windows runtime's rand/srand arithmetic, so both programs behave the
// same on every compiler and a seeded run replays exactly.
class Random {
public:
    void seed(uint32_t value) { current = value; }
    // 0 to 32767, as rand().
    int next() {
        current = current * 214013u + 2531011u;
        return static_cast<int>((current >> 16) & 0x7FFF);
    }
    uint32_t state() const { return current; }

private:
    uint32_t current = 1;
};
