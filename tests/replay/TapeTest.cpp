// The tape's records come back as written, and a damaged tape ends as broken.

#include "replay/Tape.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<TapeRecord> readAll(const std::vector<uint8_t>& bytes, bool& broken) {
    TapeReader reader(bytes.data(), bytes.size());
    std::vector<TapeRecord> records;
    for (TapeRecord r; reader.next(r);) records.push_back(r);
    broken = reader.broken();
    return records;
}

TEST(Tape, RecordsComeBackWithTheirValues) {
    TapeWriter writer;
    writer.frame();
    writer.counter(0x7FFFFFFFFFFF0000);  // a large counter, then one that went back
    writer.counter(12);
    writer.milliseconds(0xFFFFFFF0u);
    writer.milliseconds(5);  // the millisecond clock wrapped
    writer.key(0x77, true);
    writer.key(0x25, false);
    writer.calendar(-5);
    writer.calendar(2000000000);
    writer.typed('q');
    writer.checkpoint(0x0123456789ABCDEFull);

    bool broken = true;
    const std::vector<TapeRecord> records = readAll(writer.bytes(), broken);
    EXPECT_FALSE(broken);
    const std::vector<std::pair<TapeTag, int64_t>> expected = {{TapeTag::frame, 0},
                                                               {TapeTag::counter, 0x7FFFFFFFFFFF0000},
                                                               {TapeTag::counter, 12},
                                                               {TapeTag::milliseconds, 0xFFFFFFF0u},
                                                               {TapeTag::milliseconds, 5},
                                                               {TapeTag::keyDown, 0x77},
                                                               {TapeTag::keyUp, 0x25},
                                                               {TapeTag::calendar, -5},
                                                               {TapeTag::calendar, 2000000000},
                                                               {TapeTag::typed, 'q'},
                                                               {TapeTag::checkpoint, 0}};
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].tag, expected[i].first) << i;
        EXPECT_EQ(records[i].value, expected[i].second) << i;
    }
    EXPECT_EQ(records.back().hash, 0x0123456789ABCDEFull);
}

TEST(Tape, SteadyFramesTakeFewBytes) {
    TapeWriter writer;
    for (int frame = 0; frame < 100; ++frame) {
        writer.frame();
        writer.counter(frame * 166667LL);
    }
    EXPECT_LE(writer.bytes().size(), 100u * 5);
}

TEST(Tape, DamageEndsTheTapeAsBroken) {
    TapeWriter writer;
    writer.counter(1);
    writer.checkpoint(7);
    const std::vector<uint8_t> whole = writer.bytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> unknownTag = whole;
    unknownTag[0] = 0x42;
    const std::vector<uint8_t> endlessNumber = {
        static_cast<uint8_t>(TapeTag::counter), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    const std::vector<uint8_t> keyWithoutCode = {static_cast<uint8_t>(TapeTag::keyDown)};
    for (const Case& c :
         {Case{"checkpoint cut short", cut}, Case{"unknown tag", unknownTag},
          Case{"a number over ten bytes", endlessNumber}, Case{"a key without its code", keyWithoutCode}}) {
        bool broken = false;
        readAll(c.bytes, broken);
        EXPECT_TRUE(broken) << c.what;
    }
}

}  // namespace
