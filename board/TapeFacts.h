#pragma once

// What the board reads off a replay's tape without playing it: at each
// checkpoint the state hash and the game's own clock, to set beside the
// progress reports that reached the board while the game ran, and whether
// every calendar second the game asked followed from the ticket's seed and
// that clock (so the board chose every level's random numbers, and the level
// time ran as the clock did).

#include "replay/ReplayFile.h"

#include <cstdint>
#include <vector>

struct TapeCheckpoint {
    int64_t frame = 0;  // as the recorder counts: the step that started the game is 1
    uint64_t hash = 0;
    double seconds = 0;  // the game's clock since its start
};

struct TapeFacts {
    std::vector<TapeCheckpoint> checkpoints;  // in frame order
    int64_t frames = 0;
    double seconds = 0;  // the game's clock at its last reading
    bool calendarRead = false;
    bool calendarFollowsClock = true;
    bool broken = false;  // damaged, a clock that read back, or more frames or checkpoints than the header allows

    const TapeCheckpoint* checkpointAt(int64_t frame) const;
};

// How far a calendar reading may stand from the ticket's seed plus the game's
// clock: the second it straddles, and the drift of a computer's calendar
// against its counter.
double calendarTolerance(double seconds);

TapeFacts readTapeFacts(const Replay& replay, int32_t seed);
