#pragma once

// What the board reads off a replay's tape without playing it: the first
// calendar second the game asked (the seed it ran on) and, at each
// checkpoint, the state hash and the game's own clock, to set beside the
// progress reports that reached the board while the game ran.

#include "replay/ReplayFile.h"

#include <cstdint>
#include <optional>
#include <vector>

struct TapeCheckpoint {
    int64_t frame = 0;  // as the recorder counts: the step that started the game is 1
    uint64_t hash = 0;
    double seconds = 0;  // the game's clock since its start
};

struct TapeFacts {
    std::optional<int32_t> firstCalendar;
    std::vector<TapeCheckpoint> checkpoints;  // in frame order
    int64_t frames = 0;
    double seconds = 0;  // the game's clock at its last reading
    bool broken = false;

    const TapeCheckpoint* checkpointAt(int64_t frame) const;
};

TapeFacts readTapeFacts(const Replay& replay);
