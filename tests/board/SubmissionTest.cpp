// Reading a submitted replay before any playback: what makes a 400, the
// facts read off its tape, and the game's own rule for names.

#include "board/Names.h"
#include "board/Submission.h"
#include "replay/PackedFile.h"
#include "replay/Tape.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t SEED = 123456;
constexpr int64_t FREQUENCY = 1000000;

// A small replay: a calendar read, then a frame step every 1/60 s with a
// checkpoint every 60 frames.
Replay smallReplay(int frames = 600, bool readsCalendar = true) {
    Replay replay;
    replay.header.programVersion = "1.1";
    replay.header.finished = true;
    replay.header.name = "ann";
    replay.header.ticket = "1.ticket";
    replay.header.frames = static_cast<uint32_t>(frames);
    replay.header.counterFrequency = FREQUENCY;
    replay.header.startCounter = 5000;
    TapeWriter tape;
    if (readsCalendar) tape.calendar(SEED + 1);
    for (int frame = 2; frame <= frames; ++frame) {
        tape.frame();
        tape.counter(5000 + frame * FREQUENCY / 60);
        if (frame % 60 == 0) tape.checkpoint(static_cast<uint64_t>(frame) * 31);
    }
    replay.tape = tape.bytes();
    return replay;
}

bool read(const Replay& replay, Submission& submission, std::string& error) {
    const std::vector<uint8_t> bytes = writeReplay(replay);
    return readSubmission(bytes.data(), bytes.size(), submission, error);
}

TEST(Submission, ReadsTheTapesClockAndCheckpoints) {
    Submission submission;
    std::string error;
    ASSERT_TRUE(read(smallReplay(), submission, error)) << error;
    const TapeFacts& facts = submission.facts;
    ASSERT_EQ(facts.checkpoints.size(), 10u);
    EXPECT_EQ(facts.checkpoints[0].frame, 60);
    EXPECT_EQ(facts.checkpoints[0].hash, 60u * 31);
    EXPECT_NEAR(facts.checkpoints[0].seconds, 1.0, 1e-9);
    EXPECT_NEAR(facts.seconds, 10.0, 1e-9);
    ASSERT_NE(facts.checkpointAt(300), nullptr);
    EXPECT_EQ(facts.checkpointAt(301), nullptr);
    EXPECT_TRUE(startsFromSeed(facts, SEED));
    EXPECT_TRUE(startsFromSeed(facts, SEED - 1));
    EXPECT_FALSE(startsFromSeed(facts, SEED + 2));
    EXPECT_FALSE(startsFromSeed(facts, SEED - 3));
}

TEST(Submission, RefusesWhatIsNotAWholeGameUnderATicket) {
    struct Case {
        const char* reason;
        void (*spoil)(Replay&);
    };
    const Case cases[] = {
        {"no ticket in the replay", [](Replay& r) { r.header.ticket.clear(); }},
        {"the game was not finished", [](Replay& r) { r.header.finished = false; }},
        {"the name has characters the game cannot type", [](Replay& r) { r.header.name = "Ann"; }},
        {"the name has characters the game cannot type", [](Replay& r) { r.header.name = "a'; drop table runs;--"; }},
        {"damaged tape", [](Replay& r) { r.tape.push_back(static_cast<uint8_t>(TapeTag::checkpoint)); }},
        {"the game did not start from the ticket's seed",
         [](Replay& r) { r.tape = smallReplay(600, false).tape; }},
    };
    for (const Case& c : cases) {
        Replay replay = smallReplay();
        c.spoil(replay);
        Submission submission;
        std::string error;
        EXPECT_FALSE(read(replay, submission, error));
        EXPECT_EQ(error, c.reason);
    }
}

TEST(Submission, UnreadableBytesGetTheReadersReason) {
    const std::vector<uint8_t> good = writeReplay(smallReplay());
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {'Q', 'Z', 'R', 'P'},
        std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
        std::vector<uint8_t>(2 << 20, 'Q'),
    };
    for (const auto& bytes : bad) {
        Submission submission;
        std::string error;
        EXPECT_FALSE(readSubmission(bytes.data(), bytes.size(), submission, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Names, OnlyWhatTheNameEntryTypes) {
    for (const char* name : {"", "ann", "a b", "zz9!?.,:/)-+", "abcdefghijklmnopqrstuvwxy"})
        EXPECT_TRUE(typableName(name)) << name;
    for (const char* name : {"Ann", "abcdefghijklmnopqrstuvwxyz", "a\nb", "a\bb", "<script>", "\xc3\xa9", "a\"b",
                             "robert'); drop table runs;--"})
        EXPECT_FALSE(typableName(name)) << name;
    EXPECT_FALSE(typableName(std::string("a\0b", 3)));
}

}  // namespace
