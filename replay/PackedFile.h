#pragma once

// Whole replay files, with the tape packed and unpacked by zlib. The browser
// packs and unpacks with its own compression streams instead.

#include "replay/ReplayFile.h"

std::vector<uint8_t> writeReplay(const Replay& replay);
// False with the reason for a file that is not a whole, readable replay.
bool readReplay(const uint8_t* data, size_t size, Replay& replay, std::string& error);
// The tape of a decoded file unpacked to its declared size, or false with the reason.
bool unpackReplay(const PackedReplay& packed, Replay& replay, std::string& error);
