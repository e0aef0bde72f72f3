#pragma once

// The game's clock as a tape tells it: the performance counter, or the
// millisecond clock (which wraps at 2^32) where the recording machine had no
// counter, in seconds since the game started. No genuine clock reads less
// than the reading before (the millisecond clock's wrap aside); a tape whose
// clock does ran its rules backwards on those steps, and is damaged.

#include "replay/ReplayFile.h"

#include <cstdint>

class GameClock {
public:
    explicit GameClock(const ReplayHeader& header) : frequency(header.counterFrequency), last(header.startCounter) {}

    // A reading of the counter (with a frequency) or of the millisecond clock (without).
    void read(int64_t value, bool counter) {
        if (counter != (frequency > 0)) return;
        // The difference wraps as the tape's numbers do: a crafted tape may hold any two readings.
        const int64_t difference = static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(last));
        // A step of the millisecond clock past half its range is one back.
        const bool back = counter ? difference < 0 : static_cast<int32_t>(static_cast<uint32_t>(difference)) < 0;
        wentBack = wentBack || back;
        if (!back)
            elapsed += counter ? static_cast<double>(difference) / static_cast<double>(frequency)
                               : static_cast<uint32_t>(difference) / 1000.0;
        last = value;
    }
    double seconds() const { return elapsed; }
    bool readBack() const { return wentBack; }

private:
    int64_t frequency;
    int64_t last;
    double elapsed = 0;
    bool wentBack = false;
};
