#pragma once

// A replay file sent to the board, read and checked as far as it can be
// without the database, the key or a playback. It is read in two steps so
// that nothing is unpacked before the ticket is known to be good: the header
// first, then the tape, bounded by the frames the header claims.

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

// The header alone, for every check that needs no tape. False with the reason (a 400).
bool readSubmissionHeader(const uint8_t* data, size_t size, PackedReplay& packed, std::string& error);

// The tape a game of so many frames can fill at most: each frame step reads
// a few dozen bytes' worth, and waits (a pause) add a bounded amount.
uint32_t tapeLimit(uint32_t frames);

// A game under a ticket issued at `issued` cannot have run more frame steps
// than 60 a second since, with a margin.
bool framesPossible(uint32_t frames, int64_t issuedSeconds, int64_t nowSeconds);

// The tape unpacked (within tapeLimit) and its facts read against the ticket's
// seed. False with the reason (a 400).
bool unpackSubmission(const PackedReplay& packed, int32_t seed, Submission& submission, std::string& error);
