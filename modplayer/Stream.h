#pragma once

#include "modplayer/FileCallbacks.h"

#include <cstdint>
#include <vector>

// The open module file, read through the file callbacks. Bytes past the end of the file read as
// zeros, so a file cut short never leaves a value undefined; exhausted() tells that it happened.
class Stream {
public:
    Stream(const FileCallbacks& files, void* handle) : files_(files), handle_(handle) {}

    // Fills count bytes; returns how many the file supplied.
    int read(void* buffer, int count);
    uint8_t byte();
    uint16_t word();
    uint32_t dword();
    void skip(int count);
    void seekTo(int64_t offset);  // from the start; offsets beyond 32 bits are clamped
    int32_t tell();

    // Up to byteCount bytes from here, fewer when the file ends first.
    std::vector<uint8_t> readUpTo(uint64_t byteCount);

    // A read since the last seek came up short: the rest of the file reads as zeros.
    bool exhausted() const { return exhausted_; }

private:
    FileCallbacks files_;
    void* handle_;
    bool exhausted_ = false;
};
