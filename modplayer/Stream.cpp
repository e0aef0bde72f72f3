/*
 * Every value comes through read, which zero-fills what the callbacks do not supply, and
 * multi-byte numbers are assembled low byte first whatever the host's byte order.
 */
#include "modplayer/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

int Stream::read(void* buffer, int count) {
    if (count <= 0) return 0;
    int got = handle_ ? files_.read(buffer, count, handle_) : 0;
    // A negative or too large result from the callback would put the fill below outside the
    // buffer.
    got = std::clamp(got, 0, count);
    if (got < count) {
        std::memset(static_cast<uint8_t*>(buffer) + got, 0, size_t(count - got));
        exhausted_ = true;
    }
    return got;
}

uint8_t Stream::byte() {
    uint8_t value;
    read(&value, 1);
    return value;
}

uint16_t Stream::word() {
    uint8_t bytes[2];
    read(bytes, 2);
    return uint16_t(bytes[0] | bytes[1] << 8);
}

uint32_t Stream::dword() {
    uint8_t bytes[4];
    read(bytes, 4);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void Stream::skip(int count) {
    if (handle_) files_.seek(handle_, count, 1);
}

void Stream::seekTo(int64_t offset) {
    if (!handle_) return;
    files_.seek(handle_, int32_t(std::clamp<int64_t>(offset, 0, std::numeric_limits<int32_t>::max())), 0);
    exhausted_ = false;
}

int32_t Stream::tell() { return handle_ ? files_.tell(handle_) : 0; }

std::vector<uint8_t> Stream::readUpTo(uint64_t byteCount) {
    // Growing by chunks keeps an overlarge byteCount from allocating far past the file's end:
    // asked for 1000000 bytes with 70000 left, the loop reads 65536, then gets 4464 and returns
    // 70000.
    constexpr uint64_t CHUNK = 1 << 16;
    std::vector<uint8_t> bytes;
    while (bytes.size() < byteCount) {
        size_t part = size_t(std::min(CHUNK, byteCount - bytes.size()));
        size_t had = bytes.size();
        bytes.resize(had + part);
        int got = read(bytes.data() + had, int(part));
        if (size_t(got) < part) {
            bytes.resize(had + size_t(got));
            break;
        }
    }
    return bytes;
}
