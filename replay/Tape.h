#pragma once

// The tape: everything a game read from outside, in the order it read it, as
// one byte stream of tagged records. Numbers that move together (the clock,
// the calendar) are stored as differences from their last value, so a long
// game of steady frames compresses to little.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class TapeTag : uint8_t {
    frame = 1,         // a frame step begins
    counter = 2,       // the performance counter read: difference from the last reading
    milliseconds = 3,  // the millisecond clock read: difference from the last reading
    keyUp = 4,         // a held-key query that answered no; then the key's code
    keyDown = 5,       // ... that answered yes
    calendar = 6,      // the calendar second read: difference from the last reading
    typed = 7,         // the shell handed the game a typed character; then the character
    checkpoint = 8,    // after a frame step: a hash of the game's state, 8 bytes
};

// Every this many frames the tape holds a checkpoint.
constexpr int64_t CHECKPOINT_FRAMES = 60;

class TapeWriter {
public:
    void frame() { put(TapeTag::frame); }
    void counter(int64_t value);
    void milliseconds(uint32_t value);
    void key(int virtualKey, bool held);
    void calendar(int32_t value);
    void typed(char character);
    void checkpoint(uint64_t hash);

    const std::vector<uint8_t>& bytes() const { return tape; }

private:
    void put(TapeTag tag) { tape.push_back(static_cast<uint8_t>(tag)); }
    void putSigned(int64_t value);

    std::vector<uint8_t> tape;
    int64_t lastCounter = 0;
    int64_t lastMilliseconds = 0;
    int64_t lastCalendar = 0;
};

// One record as read back, with its value made whole again.
struct TapeRecord {
    TapeTag tag;
    int64_t value = 0;  // counter, milliseconds, calendar, key code, character
    uint64_t hash = 0;  // checkpoint
};

// Reads the records in order. A record cut short or with an unknown tag ends
// the tape as broken: next() is false from there and broken() tells why.
class TapeReader {
public:
    TapeReader(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool next(TapeRecord& record);
    // The next record's tag without taking it; false at the end.
    bool peek(TapeTag& tag) const;
    bool atEnd() const { return position >= size; }
    bool broken() const { return damaged; }

private:
    bool getSigned(int64_t& value);
    bool fail() {
        damaged = true;
        position = size;
        return false;
    }

    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool damaged = false;
    int64_t lastCounter = 0;
    int64_t lastMilliseconds = 0;
    int64_t lastCalendar = 0;
};
