// The replay file: what is written is read back, and a file that is not a
// whole replay is refused with a reason, never half read.

#include "replay/PackedFile.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// The lengths of the strings matter as well as their values: the byte offsets edited in
// RefusesWhatIsNotAWholeReplay count on a version of three characters.
Replay sampleReplay() {
    Replay replay;
    replay.header.programVersion = "1.1";
    replay.header.rules = REPLAY_RULES_GDI;
    replay.header.program = REPLAY_PROGRAM_GDI;
    replay.header.picturesHash = 0xFEEDFACECAFEBEEFull;
    replay.header.finished = true;
    replay.header.name = "quarzo7";
    replay.header.score = 1234;
    replay.header.level = 3;
    replay.header.frames = 600;
    replay.header.counterFrequency = 10000000;
    // Negative, so that losing the sign on the way through the file would show.
    replay.header.startCounter = -42;
    replay.header.ticket = "ticket.signature";
    // The cases with a wrong tape size, 4999 and 5001, sit one byte to either side of this length.
    replay.tape.assign(5000, 0x01);
    return replay;
}

// Little-endian u32 at a byte offset.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    // The caller must leave four bytes from the offset on; nothing here checks the size.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t getU32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    // Widened before the shift: as a plain int, a top byte of 128 or more shifted by 24 would run
    // into the sign bit.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

// Where the tape's declared size sits: after magic, version, header size and header.
size_t tapeSizeOffset(const std::vector<uint8_t>& file) { return 10 + getU32(file, 6); }

TEST(ReplayFile, WhatIsWrittenIsReadBack) {
    const Replay written = sampleReplay();
    const std::vector<uint8_t> file = writeReplay(written);
    EXPECT_LT(file.size(), 200u) << "a tape of repeats packs small";
    Replay read;
    std::string error;
    // Stops the test on failure, since the comparisons below mean nothing for a replay that was
    // not read.
    ASSERT_TRUE(readReplay(file.data(), file.size(), read, error)) << error;
    const ReplayHeader &a = written.header, &b = read.header;
    // sampleReplay names no format version, so this compares with the current one instead of the
    // written header.
    EXPECT_EQ(b.formatVersion, REPLAY_FORMAT_VERSION);
    EXPECT_EQ(a.programVersion, b.programVersion);
    EXPECT_EQ(a.rules, b.rules);
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.picturesHash, b.picturesHash);
    EXPECT_EQ(a.finished, b.finished);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.counterFrequency, b.counterFrequency);
    EXPECT_EQ(a.startCounter, b.startCounter);
    EXPECT_EQ(a.ticket, b.ticket);
    EXPECT_EQ(written.tape, read.tape);
}

TEST(ReplayFile, RefusesWhatIsNotAWholeReplay) {
    const std::vector<uint8_t> good = writeReplay(sampleReplay());
    const size_t tapeAt = tapeSizeOffset(good);
    // Makes a changed copy and leaves good as it was, so each case differs from a readable file in
    // one way only.
    auto edited = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The header starts at byte 10 with the length of the program version and its 3 characters,
    // which puts the rules at 14 and the program at 15. Eight bytes of pictures hash and one for
    // finished follow, so the length of the name is at 25. The tape's size takes four bytes at
    // tapeAt, so tapeAt + 6 lies beyond it, in the packed data.
    const Case cases[] = {
        {"empty", {}},
        {"another magic", edited([](auto& b) { b[0] = 'X'; })},
        {"a later format version", edited([](auto& b) { b[4] = 3; })},
        {"format version 0", edited([](auto& b) { b[4] = 0; })},
        {"unknown rules", edited([](auto& b) { b[10 + 1 + 3] = 3; })},
        {"unknown program", edited([](auto& b) { b[10 + 1 + 3 + 1] = 4; })},
        {"no program", edited([](auto& b) { b[10 + 1 + 3 + 1] = 0; })},
        {"header size past the end", edited([](auto& b) { putU32(b, 6, 0xFFFFFFF0u); })},
        {"header cut short", edited([](auto& b) { putU32(b, 6, 10); })},
        {"name longer than a name", edited([](auto& b) { b[10 + 1 + 3 + 1 + 1 + 8 + 1] = 200; })},
        {"tape larger than a game fills", edited([&](auto& b) { putU32(b, tapeAt, MAX_TAPE_BYTES + 1); })},
        {"tape declared smaller than it unpacks", edited([&](auto& b) { putU32(b, tapeAt, 4999); })},
        {"tape declared larger than it unpacks", edited([&](auto& b) { putU32(b, tapeAt, 5001); })},
        {"packed tape cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"bytes after the packed tape", edited([](auto& b) { b.push_back(0); })},
        {"packed tape garbled", edited([&](auto& b) { b[tapeAt + 6] ^= 0xFF; })},
    };
    for (const Case& c : cases) {
        Replay read;
        std::string error;
        EXPECT_FALSE(readReplay(c.bytes.data(), c.bytes.size(), read, error)) << c.what;
        // A refusal must also give its reason; returning false is not enough.
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Version 1 had no program byte (only the page recorded) and only the ddraw rules.
TEST(ReplayFile, ReadsVersionOne) {
    Replay old = sampleReplay();
    // writeReplay follows the version in the header, so this alone selects the old layout.
    old.header.formatVersion = 1;
    old.header.rules = REPLAY_RULES_DDRAW;
    old.header.program = REPLAY_PROGRAM_DDRAW;  // not written in version 1
    const std::vector<uint8_t> file = writeReplay(old);
    EXPECT_EQ(file[4], 1);
    Replay read;
    std::string error;
    ASSERT_TRUE(readReplay(file.data(), file.size(), read, error)) << error;
    EXPECT_EQ(read.header.formatVersion, 1);
    // The file holds no program, so the reader fills in the web one, whatever the written header
    // said.
    EXPECT_EQ(read.header.program, REPLAY_PROGRAM_WEB);
    EXPECT_EQ(read.header.rules, REPLAY_RULES_DDRAW);
    EXPECT_EQ(read.header.name, old.header.name);
    EXPECT_EQ(read.tape, old.tape);

    // Writing this combination succeeds; it is the reader that refuses it.
    old.header.rules = REPLAY_RULES_GDI;
    const std::vector<uint8_t> gdiInOne = writeReplay(old);
    EXPECT_FALSE(readReplay(gdiInOne.data(), gdiInOne.size(), read, error)) << "version 1 knew no gdi rules";
}

TEST(ReplayFile, RefusesMoreFramesThanAGameCanHave) {
    Replay replay = sampleReplay();
    // One past the largest count. The writer does not object, so the check under test is the
    // reader's.
    replay.header.frames = MAX_REPLAY_FRAMES + 1;
    const std::vector<uint8_t> file = writeReplay(replay);
    Replay read;
    std::string error;
    EXPECT_FALSE(readReplay(file.data(), file.size(), read, error));
    // The exact text is compared, so that a refusal for some other reason does not pass for this
    // one.
    EXPECT_EQ(error, "more frames than a game can have");
}

}  // namespace
