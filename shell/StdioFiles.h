#pragma once

// The five file operations the programs hand the module player: thin
// wrappers over the runtime library's streams.

#include "modplayer/FileCallbacks.h"

#include <cstdint>

void* stdioOpen(const char* fileName);  // binary reading; null when it cannot be opened
int stdioClose(void* handle);
int stdioRead(void* buffer, int count, void* handle);  // bytes read
// origin: 0 from the start, 1 from the current position, 2 from the end; 0 on success.
int stdioSeek(void* handle, int32_t offset, int8_t origin);
int32_t stdioTell(void* handle);

// All five, ready for the player.
FileCallbacks stdioFileCallbacks();
