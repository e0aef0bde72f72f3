#pragma once

// The time check: was the game played at the game's own speed? The page
// reports checkpoint frames while the game runs and the board notes its own
// clock as each arrives; at submission those notes are set beside the time
// the game's playback measured at the same frames (the time the rules used,
// and what its waits may be believed to have taken) and beside the tape's own
// clock. The reasoning, and what it cannot catch, is in
// docs/board-threat-model.md.

#include "board/PlaybackTime.h"
#include "board/TapeFacts.h"

#include <cstdint>
#include <string>
#include <vector>

struct ProgressReport {
    int64_t frame = 0;
    int64_t receivedMs = 0;  // the board's clock
    uint64_t checkpoint = 0;
};

struct PaceRules {
    double latency = 3.0;          // seconds reports may wander by on the network
    double drift = 0.02;           // relative difference of two clocks left unexplained
    double spacing = 20.0;         // the most game seconds between two reports
    double gapGame = 2.5;          // the most game seconds around a gap (hidden, paused)
    double ends = 6.0;             // the most seconds of play before the first report and after the last
    double hiddenAllowance = 180;  // seconds a game may spend hidden or paused in all
    int maxGaps = 30;
};

// Reports in frame order, from a replay that played back whole, under a
// ticket issued at ticketIssuedMs (the board's clock). Empty when the pace
// holds, else the reason.
std::string checkPace(const std::vector<ProgressReport>& reports, const TapeFacts& tape, const PlaybackTime& time,
                      const PaceRules& rules, int64_t ticketIssuedMs);

// A report a genuine game cannot send yet: its frame lies further past the
// first report's than the time since allows, even at twice the game's speed.
bool reportedAheadOfTime(const ProgressReport& first, int64_t frame, int64_t nowMs);
