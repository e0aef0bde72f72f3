/*
 * Writes the game's readings as tagged records and reads them back. In the inline layout a clock
 * reading follows its tag as a difference; in the column layout only the tag stays among the
 * records, and the value waits in one of two columns behind them. Writer and reader each keep the
 * last values and move them on record by record, so records can only be read from the start and in
 * order. A change to what one side stores needs the same change on the other.
 */
#include "replay/Tape.h"

#include <algorithm>
#include <numeric>

namespace {

// Signed numbers as zig-zag varints: small differences of either sign take one byte.
uint64_t zigzag(int64_t value) { return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63); }
// The lowest bit holds the sign: 0, -1, 1, -2 are stored as 0, 1, 2, 3. For 3 this gives 1 ^ -1,
// which is -2.
int64_t unzigzag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

// Each byte carries 7 bits, so 64 bits need ten bytes.
constexpr int MAX_VARINT_BYTES = 10;

// Seven bits at a time, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void putUnsigned(std::vector<uint8_t>& out, uint64_t rest) {
    while (rest >= 0x80) {
        out.push_back(static_cast<uint8_t>(rest | 0x80));
        rest >>= 7;
    }
    out.push_back(static_cast<uint8_t>(rest));
}

void putSigned(std::vector<uint8_t>& out, int64_t value) { putUnsigned(out, zigzag(value)); }

// False when the data ends inside a number or the tenth byte still asks for more. The value is
// then left alone, but the position has moved.
bool getUnsigned(const uint8_t* data, size_t size, size_t& position, uint64_t& value) {
    uint64_t bits = 0;
    for (int i = 0; i < MAX_VARINT_BYTES && position < size; ++i) {
        const uint8_t byte = data[position++];
        bits |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) {
            value = bits;
            return true;
        }
    }
    return false;
}

bool getSigned(const uint8_t* data, size_t size, size_t& position, int64_t& value) {
    uint64_t bits = 0;
    if (!getUnsigned(data, size, position, bits)) return false;
    value = unzigzag(bits);
    return true;
}

// Subtracts unsigned, because a signed overflow is undefined. The result may wrap, and advance()
// wraps the same way back to the exact value.
int64_t difference(int64_t from, int64_t to) {
    return static_cast<int64_t>(static_cast<uint64_t>(to) - static_cast<uint64_t>(from));
}
int64_t advance(int64_t from, uint64_t by) { return static_cast<int64_t>(static_cast<uint64_t>(from) + by); }
// Also right for INT64_MIN, which has no positive int64_t counterpart.
uint64_t magnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// The step every difference is a multiple of (the clock's resolution, e.g. a
// browser's coarsened timer), and the middle of the differences in that step.
void scaleOf(const std::vector<int64_t>& differences, uint64_t& unit, int64_t& base) {
    // gcd(0, n) is n, so the first nonzero difference sets the unit and zero differences leave it
    // as it is.
    unit = 0;
    for (const int64_t d : differences) unit = std::gcd(unit, magnitude(d));
    // The unit is still 0 when the clock never moved; 1 keeps the divisions below valid. A unit of
    // 2^63 would not fit the signed divisor.
    if (unit == 0 || unit > static_cast<uint64_t>(INT64_MAX)) unit = 1;
    std::vector<int64_t> steps;
    steps.reserve(differences.size());
    for (const int64_t d : differences) steps.push_back(d / static_cast<int64_t>(unit));
    // The median keeps the stored numbers small even if a few readings jump far. Readings 1000,
    // 1100, 1300, 1400 differ by 100, 200, 100: the unit is 100, the steps are 1, 2, 1 and the
    // base is 1, so 0, 1, 0 are stored. There must be at least one difference, which pack() sees
    // to.
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    base = steps[steps.size() / 2];
}

}  // namespace

// N, then the first value whole, then the unit and base, then each further
// difference in units less the base.
void ReadingColumn::pack(std::vector<uint8_t>& out) const {
    putUnsigned(out, values.size());
    if (values.empty()) return;
    putSigned(out, values.front());
    if (values.size() < 2) return;
    std::vector<int64_t> differences;
    differences.reserve(values.size() - 1);
    for (size_t i = 1; i < values.size(); ++i) differences.push_back(difference(values[i - 1], values[i]));
    uint64_t unit = 1;
    int64_t base = 0;
    scaleOf(differences, unit, base);
    putUnsigned(out, unit);
    putSigned(out, base);
    for (const int64_t d : differences) putSigned(out, difference(base, d / static_cast<int64_t>(unit)));
}

// The tag goes among the records in both layouts, since it marks where the game read the clock.
void TapeWriter::counter(int64_t value) {
    put(TapeTag::counter);
    if (layout == TAPE_READINGS_INLINE)
        putSigned(records, difference(lastCounter, value));
    else
        counters.values.push_back(value);
    lastCounter = value;
}

void TapeWriter::milliseconds(uint32_t value) {
    put(TapeTag::milliseconds);
    if (layout == TAPE_READINGS_INLINE)
        putSigned(records, static_cast<int64_t>(value) - lastMilliseconds);
    else
        milliseconds32.values.push_back(value);
    lastMilliseconds = value;
}

void TapeWriter::key(int virtualKey, bool held) {
    put(held ? TapeTag::keyDown : TapeTag::keyUp);
    records.push_back(static_cast<uint8_t>(virtualKey));
}

// Calendar readings stay among the records in both layouts. The first is a difference from 0, so
// it is stored whole.
void TapeWriter::calendar(int32_t value) {
    put(TapeTag::calendar);
    putSigned(records, static_cast<int64_t>(value) - lastCalendar);
    lastCalendar = value;
}

void TapeWriter::typed(char character) {
    put(TapeTag::typed);
    records.push_back(static_cast<uint8_t>(character));
}

void TapeWriter::checkpoint(uint64_t hash) {
    put(TapeTag::checkpoint);
    for (int shift = 0; shift < 64; shift += 8) records.push_back(static_cast<uint8_t>(hash >> shift));
}

// Can be called while the tape is still growing, as it changes nothing. The column layout puts the
// records' length first so that the reader can find the columns behind them.
std::vector<uint8_t> TapeWriter::bytes() const {
    if (layout == TAPE_READINGS_INLINE) return records;
    std::vector<uint8_t> out;
    putUnsigned(out, records.size());
    out.insert(out.end(), records.begin(), records.end());
    counters.pack(out);
    milliseconds32.pack(out);
    return out;
}

// Keeps a pointer to the data, not a copy, so the buffer must outlive the reader. If the columns
// do not fit, fail() moves the position to the end and next() gives no record at all.
TapeReader::TapeReader(const uint8_t* d, size_t s, uint16_t formatVersion)
    : data(d),
      size(s),
      layout(formatVersion >= TAPE_READINGS_IN_COLUMNS ? TAPE_READINGS_IN_COLUMNS : TAPE_READINGS_INLINE),
      recordsEnd(s) {
    if (layout == TAPE_READINGS_IN_COLUMNS && !openColumns()) fail();
}

// The records' length, then the two columns, which must fill the tape to its end.
bool TapeReader::openColumns() {
    uint64_t length = 0;
    // Compares with the bytes left rather than adding to the position, which a huge length could
    // overflow. The position now stands at the first record.
    if (!getUnsigned(data, size, position, length) || length > size - position) return false;
    recordsEnd = position + static_cast<size_t>(length);
    size_t at = recordsEnd;
    return openColumn(at, counters) && openColumn(at, milliseconds32) && at == size;
}

bool TapeReader::openColumn(size_t& at, Column& column) {
    if (!getUnsigned(data, size, at, column.remaining)) return false;
    if (column.remaining == 0) return true;
    if (!getSigned(data, size, at, column.last)) return false;
    // A single value has no differences, so pack() wrote no unit or base for it.
    if (column.remaining > 1 &&
        (!getUnsigned(data, size, at, column.unit) || column.unit == 0 || !getSigned(data, size, at, column.base)))
        return false;
    column.position = at;
    // Walk to the column's end: each value takes at least a byte, so this ends with the data.
    int64_t skipped = 0;
    for (uint64_t left = column.remaining - 1; left > 0; --left)
        if (!getSigned(data, size, at, skipped)) return false;
    return true;
}

// The first value is whole; each further one a difference in units, less the base.
bool TapeReader::nextFromColumn(Column& column, int64_t& value) {
    // More clock tags among the records than values in the column: next() then marks the tape as
    // broken.
    if (column.remaining == 0) return false;
    --column.remaining;
    if (column.first) {
        column.first = false;
    } else {
        int64_t number = 0;
        if (!getSigned(data, size, column.position, number)) return false;
        // Undoes the packing: with unit 100 and base 1, a stored 1 gives 2 steps, so the reading
        // moves on by 200. Unsigned arithmetic wraps, so negative steps come out right too.
        const uint64_t steps = static_cast<uint64_t>(number) + static_cast<uint64_t>(column.base);
        column.last = advance(column.last, steps * column.unit);
    }
    value = column.last;
    return true;
}

// What comes back depends on the layout: the whole reading from a column, but only the difference
// from the records. next() has to tell them apart.
bool TapeReader::reading(TapeTag tag, int64_t& value) {
    if (layout == TAPE_READINGS_IN_COLUMNS)
        return nextFromColumn(tag == TapeTag::counter ? counters : milliseconds32, value);
    return getSigned(data, recordsEnd, position, value);
}

bool TapeReader::peek(TapeTag& tag) const {
    if (position >= recordsEnd) return false;
    tag = static_cast<TapeTag>(data[position]);
    return true;
}

bool TapeReader::next(TapeRecord& record) {
    if (position >= recordsEnd) return false;
    // Starts each record with value and hash at 0, which the checkpoint case needs because it ORs
    // its bytes in.
    record = TapeRecord{static_cast<TapeTag>(data[position++])};
    int64_t number = 0;
    switch (record.tag) {
        case TapeTag::frame: return true;
        case TapeTag::counter:
            if (!reading(record.tag, number)) return fail();
            lastCounter =
                layout == TAPE_READINGS_IN_COLUMNS ? number : advance(lastCounter, static_cast<uint64_t>(number));
            record.value = lastCounter;
            return true;
        case TapeTag::milliseconds:
            if (!reading(record.tag, number)) return fail();
            lastMilliseconds = static_cast<uint32_t>(
                layout == TAPE_READINGS_IN_COLUMNS ? number : advance(lastMilliseconds, static_cast<uint64_t>(number)));
            record.value = lastMilliseconds;
            return true;
        case TapeTag::calendar:
            if (!getSigned(data, recordsEnd, position, number)) return fail();
            lastCalendar =
                static_cast<int32_t>(static_cast<uint32_t>(advance(lastCalendar, static_cast<uint64_t>(number))));
            record.value = lastCalendar;
            return true;
        case TapeTag::keyUp:
        case TapeTag::keyDown:
        case TapeTag::typed:
            if (position >= recordsEnd) return fail();
            record.value = data[position++];
            return true;
        case TapeTag::checkpoint:
            if (recordsEnd - position < 8) return fail();
            for (int shift = 0; shift < 64; shift += 8) record.hash |= static_cast<uint64_t>(data[position++]) << shift;
            return true;
        case TapeTag::levelTimer:
            // Not a tag of the inline layout, so there it ends the tape as broken, as an unknown
            // tag does.
            if (layout == TAPE_READINGS_IN_COLUMNS) return true;
            break;
    }
    return fail();
}
