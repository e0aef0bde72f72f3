#include "replay/Tape.h"

namespace {

// Signed numbers as zig-zag varints: small differences of either sign take one byte.
uint64_t zigzag(int64_t value) { return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63); }
int64_t unzigzag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

constexpr int MAX_VARINT_BYTES = 10;

}  // namespace

void TapeWriter::putSigned(int64_t value) {
    uint64_t rest = zigzag(value);
    while (rest >= 0x80) {
        tape.push_back(static_cast<uint8_t>(rest | 0x80));
        rest >>= 7;
    }
    tape.push_back(static_cast<uint8_t>(rest));
}

void TapeWriter::counter(int64_t value) {
    put(TapeTag::counter);
    putSigned(static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(lastCounter)));
    lastCounter = value;
}

void TapeWriter::milliseconds(uint32_t value) {
    put(TapeTag::milliseconds);
    putSigned(static_cast<int64_t>(value) - lastMilliseconds);
    lastMilliseconds = value;
}

void TapeWriter::key(int virtualKey, bool held) {
    put(held ? TapeTag::keyDown : TapeTag::keyUp);
    tape.push_back(static_cast<uint8_t>(virtualKey));
}

void TapeWriter::calendar(int32_t value) {
    put(TapeTag::calendar);
    putSigned(static_cast<int64_t>(value) - lastCalendar);
    lastCalendar = value;
}

void TapeWriter::typed(char character) {
    put(TapeTag::typed);
    tape.push_back(static_cast<uint8_t>(character));
}

void TapeWriter::checkpoint(uint64_t hash) {
    put(TapeTag::checkpoint);
    for (int shift = 0; shift < 64; shift += 8) tape.push_back(static_cast<uint8_t>(hash >> shift));
}

bool TapeReader::getSigned(int64_t& value) {
    uint64_t bits = 0;
    for (int i = 0; i < MAX_VARINT_BYTES; ++i) {
        if (position >= size) return fail();
        const uint8_t byte = data[position++];
        bits |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) {
            value = unzigzag(bits);
            return true;
        }
    }
    return fail();
}

bool TapeReader::peek(TapeTag& tag) const {
    if (position >= size) return false;
    tag = static_cast<TapeTag>(data[position]);
    return true;
}

bool TapeReader::next(TapeRecord& record) {
    if (position >= size) return false;
    record = TapeRecord{static_cast<TapeTag>(data[position++])};
    int64_t difference = 0;
    switch (record.tag) {
        case TapeTag::frame: return true;
        case TapeTag::counter:
            if (!getSigned(difference)) return false;
            lastCounter = static_cast<int64_t>(static_cast<uint64_t>(lastCounter) + static_cast<uint64_t>(difference));
            record.value = lastCounter;
            return true;
        case TapeTag::milliseconds:
            if (!getSigned(difference)) return false;
            lastMilliseconds =
                static_cast<uint32_t>(static_cast<uint64_t>(lastMilliseconds) + static_cast<uint64_t>(difference));
            record.value = lastMilliseconds;
            return true;
        case TapeTag::calendar:
            if (!getSigned(difference)) return false;
            lastCalendar = static_cast<int32_t>(
                static_cast<uint32_t>(static_cast<uint64_t>(lastCalendar) + static_cast<uint64_t>(difference)));
            record.value = lastCalendar;
            return true;
        case TapeTag::keyUp:
        case TapeTag::keyDown:
        case TapeTag::typed:
            if (position >= size) return fail();
            record.value = data[position++];
            return true;
        case TapeTag::checkpoint:
            if (size - position < 8) return fail();
            for (int shift = 0; shift < 64; shift += 8) record.hash |= static_cast<uint64_t>(data[position++]) << shift;
            return true;
    }
    return fail();
}
