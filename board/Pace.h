#pragma once

// The time check: was the game played at the game's own speed? The page
// reports checkpoint frames while the game runs and the board notes its own
// clock as each arrives; at submission those notes are set beside the time
// the game's playback measured at the same frames (the time the rules used,
// and what its waits may be believed to have taken) and beside the tape's own
// clock. A report proves only "this far by then", so each one's lag (the
// board's clock less the credited time) is judged by the least lag of the
// reports after it: one late report costs a genuine game nothing. The whole
// game may then spend at most the allowance, and a little network and clock
// slack, of real time beyond its credited time, counted from the ticket's
// issue; docs/board-threat-model.md states the bound and what it leaves.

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
    double latency = 5.0;          // seconds a report may arrive late
    double drift = 0.002;          // a computer's clock against the board's
    double spacing = 20.0;         // the most credited seconds between two reports in play
    double ends = 6.0;             // the most seconds of play before the first report and after the last
    double startWindow = 120;      // the most seconds from the ticket's issue to the game's start
    double hiddenAllowance = 180;  // real seconds beyond the credited time in all: hidden, paused, slow
    int maxPauses = 30;
};

// Reports in frame order, from a replay that played back whole, under a
// ticket issued at ticketIssuedMs (the board's clock). Reports that do not
// match the tape are not the game's and are passed over. Empty when the pace
// holds, else the reason.
std::string checkPace(const std::vector<ProgressReport>& reports, const TapeFacts& tape, const PlaybackTime& time,
                      const PaceRules& rules, int64_t ticketIssuedMs);
