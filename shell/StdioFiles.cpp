/*
 * Fits the C runtime's streams to the player's callbacks: the pointer stdioOpen returns is a
 * FILE*, which the other four cast back, so they take no other kind of handle.
 */
#include "shell/StdioFiles.h"

#include <cstdio>

namespace {

std::FILE* stream(void* handle) { return static_cast<std::FILE*>(handle); }

}  // namespace

void* stdioOpen(const char* fileName) { return std::fopen(fileName, "rb"); }

int stdioClose(void* handle) { return std::fclose(stream(handle)); }

int stdioRead(void* buffer, int count, void* handle) {
    // A negative count would become a huge size_t in the cast below.
    if (count <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), stream(handle)));
}

// The origins are the runtime's own numbers (SEEK_SET 0, SEEK_CUR 1, SEEK_END 2).
int stdioSeek(void* handle, int32_t offset, int8_t origin) { return std::fseek(stream(handle), offset, origin); }

int32_t stdioTell(void* handle) { return static_cast<int32_t>(std::ftell(stream(handle))); }

FileCallbacks stdioFileCallbacks() { return {stdioOpen, stdioClose, stdioRead, stdioSeek, stdioTell}; }
