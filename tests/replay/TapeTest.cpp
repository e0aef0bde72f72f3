// The tape's records come back as written in both layouts, and a damaged tape
// ends as broken.

#include "replay/Tape.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// next returns false both at a tape's proper end and at damage, so broken can only be asked once
// the loop is over. It is overwritten on every call; callers set it beforehand to the opposite of
// what they expect, so a result that was never stored would fail the test.
std::vector<TapeRecord> readAll(const std::vector<uint8_t>& bytes, bool& broken,
                                uint16_t formatVersion = TAPE_READINGS_IN_COLUMNS) {
    TapeReader reader(bytes.data(), bytes.size(), formatVersion);
    std::vector<TapeRecord> records;
    for (TapeRecord r; reader.next(r);) records.push_back(r);
    broken = reader.broken();
    return records;
}

// The expected list is in the order of writing for both layouts, so a reader of columns has to put
// each reading back at its own record's place.
TEST(Tape, RecordsComeBackWithTheirValues) {
    for (const uint16_t layout : {TAPE_READINGS_INLINE, TAPE_READINGS_IN_COLUMNS}) {
        TapeWriter writer(layout);
        writer.frame();
        // The two steps are -0x7FFFFFFFFFFEFFF4 and -0x7FFFFFFFFFFF000C, close to the widest a
        // signed 64-bit number holds, so a step kept in fewer bits would lose the value.
        writer.counter(0x7FFFFFFFFFFF0000);  // a large counter, then one that went back
        writer.counter(12);
        writer.counter(-0x7FFFFFFFFFFF0000);  // ... and one that wrapped
        // From 0xFFFFFFF0 to 5 is 21 milliseconds modulo 2^32. The value must come back as
        // 4294967280, not as -16, since records hold it in a signed 64-bit field.
        writer.milliseconds(0xFFFFFFF0u);
        writer.milliseconds(5);  // the millisecond clock wrapped
        writer.key(0x77, true);
        writer.key(0x25, false);
        writer.calendar(-5);
        writer.calendar(2000000000);
        writer.typed('q');
        // The hash comes back in a field of its own, which is why the expected value of this
        // record is 0 and the hash is compared separately at the end.
        writer.checkpoint(0x0123456789ABCDEFull);

        bool broken = true;
        const std::vector<TapeRecord> records = readAll(writer.bytes(), broken, layout);
        EXPECT_FALSE(broken) << layout;
        const std::vector<std::pair<TapeTag, int64_t>> expected = {{TapeTag::frame, 0},
                                                                   {TapeTag::counter, 0x7FFFFFFFFFFF0000},
                                                                   {TapeTag::counter, 12},
                                                                   {TapeTag::counter, -0x7FFFFFFFFFFF0000},
                                                                   {TapeTag::milliseconds, 0xFFFFFFF0u},
                                                                   {TapeTag::milliseconds, 5},
                                                                   {TapeTag::keyDown, 0x77},
                                                                   {TapeTag::keyUp, 0x25},
                                                                   {TapeTag::calendar, -5},
                                                                   {TapeTag::calendar, 2000000000},
                                                                   {TapeTag::typed, 'q'},
                                                                   {TapeTag::checkpoint, 0}};
        // This has to stop the test, not just note a failure: the loop below indexes records by
        // the expected size and would run past the end of a shorter list.
        ASSERT_EQ(records.size(), expected.size()) << layout;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(records[i].tag, expected[i].first) << layout << " " << i;
            EXPECT_EQ(records[i].value, expected[i].second) << layout << " " << i;
        }
        EXPECT_EQ(records.back().hash, 0x0123456789ABCDEFull);
    }
}

// The columns keep each reading exactly whatever its step: one reading, all
// equal, a browser's coarse timer, and single counts.
TEST(Tape, ColumnsKeepEveryReading) {
    // The coarse timer's steps are 166000 or 167000, all multiples of 1000. The last column steps
    // by 1, 2, 3, 4, -1 and -112, so its readings share no larger unit and also go backwards.
    const std::vector<std::vector<int64_t>> columns = {
        {42}, {7, 7, 7}, {1000, 167000, 334000, 500000, 667000, 834000}, {3, 4, 6, 9, 13, 12, -100}};
    for (const std::vector<int64_t>& values : columns) {
        TapeWriter writer;
        for (const int64_t v : values) writer.counter(v);
        // Milliseconds are unsigned 32-bit, so -100 is written as 4294967196 and the comparison
        // below needs the same cast. All counters come before all milliseconds, hence the offset
        // of values.size() there.
        for (const int64_t v : values) writer.milliseconds(static_cast<uint32_t>(v));
        bool broken = true;
        const std::vector<TapeRecord> records = readAll(writer.bytes(), broken);
        EXPECT_FALSE(broken);
        ASSERT_EQ(records.size(), 2 * values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(records[i].value, values[i]);
            EXPECT_EQ(records[values.size() + i].value, static_cast<uint32_t>(values[i]));
        }
    }
}

// A gdi level timer tick is a record of version 2; version 1 knows no such tag.
TEST(Tape, LevelTimerTicksAreVersionTwoRecords) {
    TapeWriter writer;
    writer.frame();
    writer.levelTimer();
    bool broken = true;
    const std::vector<TapeRecord> records = readAll(writer.bytes(), broken);
    EXPECT_FALSE(broken);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].tag, TapeTag::levelTimer);

    // The writer gives out the record in this layout too; it is the reader, told the older
    // version, that has to refuse it.
    TapeWriter old(TAPE_READINGS_INLINE);
    old.levelTimer();
    readAll(old.bytes(), broken, TAPE_READINGS_INLINE);
    EXPECT_TRUE(broken);
}

TEST(Tape, SteadyFramesTakeFewBytes) {
    TapeWriter writer(TAPE_READINGS_INLINE);
    for (int frame = 0; frame < 100; ++frame) {
        writer.frame();
        writer.counter(frame * 166667LL);
    }
    // A hundred frames are 200 records, which leaves five bytes for a frame and its counter
    // together. Raw eight-byte counters alone would take 800 bytes; the bound holds only if the
    // constant step of 166667 is stored, not the growing reading.
    EXPECT_LE(writer.bytes().size(), 100u * 5);
}

TEST(Tape, DamageEndsTheTapeAsBroken) {
    TapeWriter writer(TAPE_READINGS_INLINE);
    writer.counter(1);
    writer.checkpoint(7);
    const std::vector<uint8_t> whole = writer.bytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The checkpoint is the last record, so dropping one byte leaves its hash incomplete while the
    // counter before it stays whole.
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> unknownTag = whole;
    // In the inline layout the tape opens with the first record's tag, so byte 0 is the one to
    // replace.
    unknownTag[0] = 0x42;
    // The number does end, in 0x01, but only past its tenth byte. The bytes don't run out, so the
    // reader must refuse it for its length.
    const std::vector<uint8_t> endlessNumber = {
        static_cast<uint8_t>(TapeTag::counter), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    const std::vector<uint8_t> keyWithoutCode = {static_cast<uint8_t>(TapeTag::keyDown)};
    for (const Case& c :
         {Case{"checkpoint cut short", cut}, Case{"unknown tag", unknownTag},
          Case{"a number over ten bytes", endlessNumber}, Case{"a key without its code", keyWithoutCode}}) {
        bool broken = false;
        readAll(c.bytes, broken, TAPE_READINGS_INLINE);
        EXPECT_TRUE(broken) << c.what;
    }
}

TEST(Tape, ColumnsThatDoNotFitTheRecordsAreBroken) {
    TapeWriter writer;
    writer.frame();
    writer.counter(100);
    writer.counter(200);
    const std::vector<uint8_t> whole = writer.bytes();  // 3, the records 1 2 2, the columns
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // The count tells when damage is noticed: 0 means before any record is handed out, a
        // larger number means while records are being read.
        size_t recordsRead;  // before the tape breaks
    };
    std::vector<uint8_t> recordsPastEnd = whole;
    // 0x7F announces 127 bytes of records, far more than the tape has left.
    recordsPastEnd[0] = 0x7F;
    std::vector<uint8_t> moreAfter = whole;
    moreAfter.push_back(0);
    // The frame and the first counter are still read, and the second counter finds its column used
    // up, so two records come back before the break.
    std::vector<uint8_t> oneReading = {3, 1, 2, 2, 1, 0, 0};  // two counter records, one reading
    std::vector<uint8_t> zeroUnit = {3, 1, 2, 2, 2, 0, 0, 0, 0, 0};
    for (const Case& c :
         {Case{"records past the end", recordsPastEnd, 0}, Case{"bytes after the columns", moreAfter, 0},
          Case{"a column cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), 0},
          Case{"fewer readings than records", oneReading, 2}, Case{"a unit of 0", zeroUnit, 0}}) {
        bool broken = false;
        EXPECT_EQ(readAll(c.bytes, broken).size(), c.recordsRead) << c.what;
        EXPECT_TRUE(broken) << c.what;
    }
}

}  // namespace
