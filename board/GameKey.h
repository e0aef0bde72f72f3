#pragma once

// The key of the game a replay holds, so that one game makes one row
// whatever file or ticket it comes in: the tape is bound to its ticket only
// through the seed, and the calendar's tolerance lets one game pass under a
// neighbouring seed too.

#include "board/TapeFacts.h"

#include <cstdint>
#include <string>

// The SHA-256, in lower-case hex, of the frames and state hashes of every
// checkpoint up to the play's end: the ones the playback confirmed. The name
// entry's checkpoints are left out, since the playback stops before them and
// a second file could hold any. Empty when there are none.
std::string gameKey(const TapeFacts& tape, int64_t playEndFrame);
