// The time check on games whose reports reached the board as a genuine page
// sends them (every 5 s of game, at a hide and a show of the tab), with the
// network's delays, and on games whose clock ran slow or fast.

#include "board/Pace.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int64_t FRAMES = 60 * 60 * 4;  // a four-minute game
constexpr int64_t START_MS = 1800000000000;

// A tape whose clock runs at the game's speed: 60 frames a second, a
// checkpoint every 60 frames.
TapeFacts steadyTape() {
    TapeFacts tape;
    for (int64_t frame = 60; frame <= FRAMES; frame += 60)
        tape.checkpoints.push_back({frame, static_cast<uint64_t>(frame * 7919), frame / 60.0});
    tape.frames = FRAMES;
    tape.seconds = FRAMES / 60.0;
    return tape;
}

struct Play {
    double speed = 1;         // real seconds per game second
    double hiddenAt = -1;     // game second the tab is hidden at
    double hiddenFor = 0;     // real seconds it stays hidden
    double maxLatency = 0.8;  // each report's delay, up to this
    int64_t stopReportsAt = FRAMES;
};

// The reports as they reach the board: sent when the game reaches the
// frame, late by the network's delay, later by any hidden time before.
std::vector<ProgressReport> reportsOf(const Play& play, const TapeFacts& tape) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latency(0, play.maxLatency);
    std::vector<ProgressReport> reports;
    auto send = [&](const TapeCheckpoint& at, double extraSeconds) {
        const double real = at.seconds * play.speed + extraSeconds + latency(random);
        reports.push_back({at.frame, START_MS + static_cast<int64_t>(real * 1000), at.hash});
    };
    for (const TapeCheckpoint& at : tape.checkpoints) {
        if (at.frame > play.stopReportsAt) break;
        const bool hiddenBefore = play.hiddenAt >= 0 && at.seconds > play.hiddenAt;
        const double extra = hiddenBefore ? play.hiddenFor : 0;
        const bool lastBeforeHiding =
            play.hiddenAt >= 0 && at.seconds <= play.hiddenAt && at.seconds + 1 > play.hiddenAt;
        const bool firstAfterShowing = hiddenBefore && at.seconds - 1 <= play.hiddenAt;
        if (at.frame % 300 == 0 || lastBeforeHiding || firstAfterShowing) {
            // The hide report leaves as the tab hides, not when the frame ran.
            send(at, lastBeforeHiding ? play.hiddenAt - at.seconds : extra);
        }
    }
    return reports;
}

struct Case {
    const char* what;
    Play play;
    const char* reason;
};

TEST(Pace, GenuineGamesPassAndSlowOrFastOnesAreNamed) {
    const TapeFacts tape = steadyTape();
    const PaceRules rules;
    const Case cases[] = {
        {"at the game's speed", Play{}, ""},
        {"a minute hidden", Play{1, 100, 60}, ""},
        {"hidden at a report's frame", Play{1, 60, 60}, ""},
        {"a slow network", Play{1, 30, 45, 2.9}, ""},
        {"half speed", Play{2}, "the game ran slower than real time"},
        {"a tenth slower", Play{1.1}, "the game ran slower than real time"},
        {"half speed with a hidden minute", Play{2, 100, 60}, "the game ran slower than real time"},
        {"twice as fast", Play{0.5}, "the game ran faster than real time"},
        {"hidden too long", Play{1, 100, 200}, "the tab was hidden for too long"},
        {"reports stop halfway", Play{1, -1, 0, 0.8, FRAMES / 2}, "progress reports too far apart"},
    };
    for (const Case& c : cases) EXPECT_EQ(checkPace(reportsOf(c.play, tape), tape, rules), c.reason) << c.what;
}

TEST(Pace, ReportsMustMatchTheTape) {
    const TapeFacts tape = steadyTape();
    EXPECT_EQ(checkPace({}, tape, PaceRules{}), "no progress reports reached the board during the game");
    std::vector<ProgressReport> reports = reportsOf(Play{}, tape);
    reports[3].checkpoint ^= 1;
    EXPECT_EQ(checkPace(reports, tape, PaceRules{}), "a progress report does not match the replay");
    reports = reportsOf(Play{}, tape);
    reports.push_back({FRAMES + 60, reports.back().receivedMs + 1000, 1});
    EXPECT_EQ(checkPace(reports, tape, PaceRules{}), "a progress report does not match the replay");
}

// Many short "hidden" gaps, each opened by a fake report, buy no more than
// the allowance: the slow play they hide counts against it.
TEST(Pace, ManyShortGapsCountAgainstTheAllowance) {
    const TapeFacts tape = steadyTape();
    std::vector<ProgressReport> reports;
    double real = 0;
    for (const TapeCheckpoint& at : tape.checkpoints) {
        real += at.frame % 600 == 0 ? 1 + 8 : 1;  // every 10 s of game, 8 s more than a second
        reports.push_back({at.frame, START_MS + static_cast<int64_t>(real * 1000), at.hash});
    }
    EXPECT_EQ(checkPace(reports, tape, PaceRules{}), "the tab was hidden for too long");
}

TEST(Pace, ReportsAheadOfTheGameAreRefused) {
    const ProgressReport first{300, START_MS, 0};
    EXPECT_FALSE(reportedAheadOfTime(first, 600, START_MS + 5000));
    EXPECT_FALSE(reportedAheadOfTime(first, 300 + 60 * 60, START_MS + 60000));
    EXPECT_TRUE(reportedAheadOfTime(first, 300 + 60 * 600, START_MS + 60000));
}

}  // namespace
