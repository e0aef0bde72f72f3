#pragma once

// The tape: everything a game read from outside, in the order it read it, as
// tagged records. Numbers that move together (the clock, the calendar) are
// stored as differences from their last value. From format version 2 the
// clock's readings leave the record stream for columns of their own at the
// tape's end, in the clock's own step: the records of a long game then repeat
// and pack to little, and the readings' jitter packs on its own.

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
    levelTimer = 9,    // version 2: the gdi level timer ticked, seen by the game here
};

// Every this many frames the tape holds a checkpoint.
constexpr int64_t CHECKPOINT_FRAMES = 60;

// The tape layouts: 1 with the readings among the records, 2 in columns.
constexpr uint16_t TAPE_READINGS_INLINE = 1;
constexpr uint16_t TAPE_READINGS_IN_COLUMNS = 2;

// One column of clock readings, as the version-2 writer keeps it.
struct ReadingColumn {
    std::vector<int64_t> values;
    void pack(std::vector<uint8_t>& out) const;
};

class TapeWriter {
public:
    explicit TapeWriter(uint16_t layout = TAPE_READINGS_IN_COLUMNS) : layout(layout) {}

    void frame() { put(TapeTag::frame); }
    void counter(int64_t value);
    void milliseconds(uint32_t value);
    void key(int virtualKey, bool held);
    void calendar(int32_t value);
    void typed(char character);
    void checkpoint(uint64_t hash);
    void levelTimer() { put(TapeTag::levelTimer); }

    // The whole tape as written so far.
    std::vector<uint8_t> bytes() const;

private:
    void put(TapeTag tag) { records.push_back(static_cast<uint8_t>(tag)); }

    uint16_t layout;
    std::vector<uint8_t> records;
    ReadingColumn counters;
    ReadingColumn milliseconds32;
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

// Reads the records in order, in the layout of the file's format version. A
// record cut short, an unknown tag or columns that do not fit the records end
// the tape as broken: next() is false from there and broken() tells why.
class TapeReader {
public:
    TapeReader(const uint8_t* data, size_t size, uint16_t formatVersion);

    bool next(TapeRecord& record);
    // The next record's tag without taking it; false at the end.
    bool peek(TapeTag& tag) const;
    bool atEnd() const { return position >= recordsEnd; }
    bool broken() const { return damaged; }

private:
    // A column of readings being read: where its next value is, and how it scales.
    struct Column {
        size_t position = 0;
        uint64_t remaining = 0;
        uint64_t unit = 1;
        int64_t base = 0;
        bool first = true;
        int64_t last = 0;
    };

    bool openColumns();
    bool openColumn(size_t& at, Column& column);
    bool reading(TapeTag tag, int64_t& value);
    bool nextFromColumn(Column& column, int64_t& value);
    bool fail() {
        damaged = true;
        position = recordsEnd;
        return false;
    }

    const uint8_t* data;
    size_t size;
    uint16_t layout;
    size_t position = 0;
    size_t recordsEnd;
    bool damaged = false;
    Column counters;
    Column milliseconds32;
    int64_t lastCounter = 0;
    int64_t lastMilliseconds = 0;
    int64_t lastCalendar = 0;
};
