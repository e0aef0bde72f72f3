#pragma once

// The folder of kept replays: how a replay is named, written and, once there
// are too many of games that made no row, deleted.

#include "replay/ReplayFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "YYYYMMDD-HHMMSS-PROGRAM-SCORE.qzr" in UTC, "-N" after the score from the
// second file of a second on, and "-row" before ".qzr" for a game that made
// a row: names sort by time, and say what to keep.
std::string replayFileName(const ReplayHeader& header, bool madeRow, int64_t unixSeconds, int sequence = 1);

// Writes the bytes as a new file in folder (made if missing), named as above,
// whole or not at all: another program reading the folder never sees half a
// replay. False when it could not be written; else path is the file's.
bool writeReplayFile(const std::string& folder, const ReplayHeader& header, bool madeRow, int64_t unixSeconds,
                     const std::vector<uint8_t>& bytes, std::string& path);

// Deletes the oldest replays of games that made no row, keeping the newest
// `kept` of them; replays of rows stay, and so does every other file.
void pruneReplays(const std::string& folder, size_t kept);
