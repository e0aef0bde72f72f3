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

// A small replay: as the first level starts, a calendar read after
// startSeconds of fades in which no clock was read, then the clock, then a
// frame step every 1/60 s with a checkpoint every 60 frames; calendar(frame)
// says what the game read each second, if anything.
Replay smallReplay(int frames = 600, int64_t (*calendar)(int frame) = nullptr, double startSeconds = 0,
                   bool readsCalendar = true) {
    Replay replay;
    replay.header.programVersion = "1.1";
    replay.header.finished = true;
    replay.header.name = "ann";
    replay.header.ticket = "1.ticket";
    replay.header.frames = static_cast<uint32_t>(frames);
    replay.header.counterFrequency = FREQUENCY;
    replay.header.startCounter = 5000;
    const int64_t start = 5000 + static_cast<int64_t>(startSeconds * FREQUENCY);
    TapeWriter tape;
    if (readsCalendar) tape.calendar(SEED + static_cast<int32_t>(startSeconds));
    tape.counter(start);
    for (int frame = 2; frame <= frames; ++frame) {
        tape.frame();
        tape.counter(start + frame * FREQUENCY / 60);
        if (calendar && frame % 60 == 0) tape.calendar(static_cast<int32_t>(calendar(frame)));
        if (frame % 60 == 0) tape.checkpoint(static_cast<uint64_t>(frame) * 31);
    }
    replay.tape = tape.bytes();
    return replay;
}

bool read(const std::vector<uint8_t>& bytes, Submission& submission, std::string& error, int32_t seed = SEED) {
    PackedReplay packed;
    return readSubmissionHeader(bytes.data(), bytes.size(), packed, error) &&
           unpackSubmission(packed, seed, submission, error);
}

bool read(const Replay& replay, Submission& submission, std::string& error, int32_t seed = SEED) {
    return read(writeReplay(replay), submission, error, seed);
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
}

// Every calendar reading is the ticket's seed plus the game's clock, within
// the second it straddles: later levels' seeds are the board's too, the
// level time runs, and a display's rate does not matter.
TEST(Submission, TheCalendarFollowsTheSeedAndTheClock) {
    struct Case {
        const char* what;
        int64_t (*calendar)(int frame);
        bool accepted;
    };
    const Case cases[] = {
        {"a genuine game", [](int frame) -> int64_t { return SEED + frame / 60; }, true},
        {"a level started on a chosen second",
         [](int frame) -> int64_t { return frame == 300 ? 12345 : SEED + frame / 60; }, false},
        {"a calendar that stands still", [](int frame) -> int64_t { return SEED + std::min(frame, 300) / 60; }, false},
        {"a calendar a few seconds ahead", [](int frame) -> int64_t { return SEED + 3 + frame / 60; }, false},
    };
    for (const Case& c : cases) {
        Submission submission;
        std::string error;
        EXPECT_EQ(read(smallReplay(600, c.calendar), submission, error), c.accepted) << c.what << ": " << error;
    }
    // A page at 30 Hz fades in more slowly: the first level reads the calendar 3.4 s in, before the clock.
    Submission submission;
    std::string error;
    EXPECT_TRUE(read(smallReplay(600, nullptr, 3.4), submission, error)) << error;
    EXPECT_FALSE(read(smallReplay(), submission, error, SEED - 3));
}

// What the header claims bounds what is unpacked and kept.
TEST(Submission, TheHeadersFramesBoundTheTape) {
    EXPECT_EQ(tapeLimit(MAX_REPLAY_FRAMES), MAX_TAPE_BYTES);
    EXPECT_LT(tapeLimit(600), 2u << 20);
    EXPECT_TRUE(framesPossible(36000, 1000, 1000 + 600));
    EXPECT_FALSE(framesPossible(MAX_REPLAY_FRAMES, 1000, 1000 + 60));

    Replay bulky = smallReplay(600);
    bulky.tape.resize(tapeLimit(600) + 1, static_cast<uint8_t>(TapeTag::frame));
    Submission submission;
    std::string error;
    EXPECT_FALSE(read(bulky, submission, error));
    EXPECT_EQ(error, "the tape is larger than its frames can fill");

    Replay extraFrames = smallReplay(600);
    extraFrames.header.frames = 300;
    EXPECT_FALSE(read(extraFrames, submission, error));
    EXPECT_EQ(error, "damaged tape");

    Replay extraCheckpoints = smallReplay(600);
    TapeWriter more;
    for (int frame = 1; frame <= 600; ++frame) {
        if (frame > 1) more.frame();
        more.counter(5000 + frame * FREQUENCY / 60);
        more.checkpoint(static_cast<uint64_t>(frame));  // a checkpoint after every frame
    }
    extraCheckpoints.tape = more.bytes();
    EXPECT_FALSE(read(extraCheckpoints, submission, error));
    EXPECT_EQ(error, "damaged tape");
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
        {"the game's calendar does not follow the ticket's seed and the game's clock",
         [](Replay& r) { r.tape = smallReplay(600, nullptr, 0, false).tape; }},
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

// Every header field is what a program writes: the version as its digits
// and dots (a version that is not text once took the whole table down), and
// the program byte with the rules it plays by, the page's being ddraw's.
TEST(Submission, TheHeaderHoldsOnlyWhatAProgramWrites) {
    struct Case {
        const char* version;
        uint8_t program;
        uint8_t rules;
        const char* reason;  // null when the header holds
    };
    const char* notAVersion = "the program version is not a version";
    const char* otherRules = "the program does not play by the replay's rules";
    const Case cases[] = {
        {"1.1", REPLAY_PROGRAM_WEB, REPLAY_RULES_DDRAW, nullptr},
        {"1.1", REPLAY_PROGRAM_DDRAW, REPLAY_RULES_DDRAW, nullptr},
        {"1.1", REPLAY_PROGRAM_GDI, REPLAY_RULES_GDI, nullptr},
        {"12.0.3", REPLAY_PROGRAM_WEB, REPLAY_RULES_DDRAW, nullptr},
        {"1.1\xff", REPLAY_PROGRAM_WEB, REPLAY_RULES_DDRAW, notAVersion},
        {"", REPLAY_PROGRAM_WEB, REPLAY_RULES_DDRAW, notAVersion},
        {".1", REPLAY_PROGRAM_WEB, REPLAY_RULES_DDRAW, notAVersion},
        {"1.1 <b>", REPLAY_PROGRAM_WEB, REPLAY_RULES_DDRAW, notAVersion},
        {"1.1.1.1.1.1.1.1.1", REPLAY_PROGRAM_WEB, REPLAY_RULES_DDRAW, notAVersion},
        {"1.1", REPLAY_PROGRAM_WEB, REPLAY_RULES_GDI, otherRules},
        {"1.1", REPLAY_PROGRAM_DDRAW, REPLAY_RULES_GDI, otherRules},
        {"1.1", REPLAY_PROGRAM_GDI, REPLAY_RULES_DDRAW, otherRules},
    };
    for (const Case& c : cases) {
        Replay replay = smallReplay();
        replay.header.programVersion = c.version;
        replay.header.program = c.program;
        replay.header.rules = c.rules;
        const std::vector<uint8_t> bytes = writeReplay(replay);
        PackedReplay packed;
        std::string error;
        EXPECT_EQ(readSubmissionHeader(bytes.data(), bytes.size(), packed, error), c.reason == nullptr)
            << c.version << " " << int{c.program} << " " << int{c.rules};
        if (c.reason) {
            EXPECT_EQ(error, c.reason) << c.version;
        }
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
        EXPECT_FALSE(read(bytes, submission, error));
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
