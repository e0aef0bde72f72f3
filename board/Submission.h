#pragma once

// A replay file sent to the board, read and checked as far as it can be
// without the database, the key or a playback: every reason here is a 400.

#include "board/TapeFacts.h"
#include "replay/ReplayFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t MAX_SUBMISSION_BYTES = 1 << 20;

struct Submission {
    Replay replay;
    TapeFacts facts;
};

bool readSubmission(const uint8_t* data, size_t size, Submission& submission, std::string& error);

// The game's calendar started at the ticket's seed: the recorder starts it
// there, and a second or two may pass before the first level asks it.
bool startsFromSeed(const TapeFacts& facts, int32_t seed);
