#pragma once

// Which program's rules a replay plays by, and how a game made for them
// reports a good start.

#include "graphics/Build.h"
#include "replay/ReplayFile.h"

inline Build replayBuild(const ReplayHeader& header) {
    return header.rules == REPLAY_RULES_GDI ? Build::gdi : Build::ddraw;
}

// Game::initialise's answer when the start succeeded.
inline int startedResult(Build build) { return build == Build::gdi ? 1 : 0; }
