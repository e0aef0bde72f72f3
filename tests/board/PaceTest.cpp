// The time check on games whose reports reached the board as a genuine page
// sends them (the first checkpoint, then every 5 s of game, around a hidden
// tab or a pause, and as the play ends), with the network's delays, and on
// games whose clock ran slow or fast, paid back or not. The ticket is issued
// as the game starts.

#include "board/Pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

constexpr int64_t FRAMES = 60 * 60 * 4;  // a four-minute game
constexpr int64_t START_MS = 1800000000000;

// Something that stops the rules' time at a game second: a hidden tab or a
// pause, for so many real seconds. A forger also makes the tape's clock
// claim them (a paid-back pause); a hidden tab's clock stands still.
struct Stop {
    double at = -1;
    double realSeconds = 0;
    bool onTape = false;
};

struct Play {
    double speed = 1;  // real seconds per game second
    std::vector<Stop> stops;
    double maxLatency = 0.8;  // each report's delay, up to this
    int64_t firstReport = 60;
    int64_t lastReport = FRAMES;
    bool framesStops = true;  // reports at each stop's start and end, as the page sends them
    int64_t lateReport = 0;   // a frame whose report came ...
    double lateBy = 0;        // ... so many seconds late
};

Play reportLate(int64_t frame, double seconds) {
    Play p;
    p.lateReport = frame;
    p.lateBy = seconds;
    p.maxLatency = 0;
    return p;
}

// A game as the board sees it: the tape, the playback's time and the reports.
struct Seen {
    TapeFacts tape;
    PlaybackTime time;
    std::vector<ProgressReport> reports;
};

Seen play(const Play& p) {
    Seen seen;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latency(0, p.maxLatency);
    double stopped = 0, claimedStops = 0;
    for (int64_t frame = 60; frame <= FRAMES; frame += 60) {
        const double game = frame / 60.0;
        bool framing = false;
        for (const Stop& stop : p.stops) {
            if (stop.at >= game - 1 && stop.at < game) {
                stopped += stop.realSeconds;
                if (stop.onTape) claimedStops += stop.realSeconds;
            }
            framing = framing || (stop.at >= game - 1 && stop.at < game + 1);
        }
        const uint64_t hash = static_cast<uint64_t>(frame * 7919);
        // The tape's clock is the page's: it runs through a pause, not a hidden tab.
        seen.tape.checkpoints.push_back({frame, hash, game + claimedStops});
        seen.time.checkpoints.push_back({frame, game, game});
        const bool due = frame == p.firstReport || frame % 300 == 0 || (p.framesStops && framing);
        if (due && frame >= p.firstReport && frame <= p.lastReport) {
            double real = game * p.speed + stopped + latency(random);
            if (frame == p.lateReport) real += p.lateBy;
            seen.reports.push_back({frame, START_MS + static_cast<int64_t>(real * 1000), hash});
        }
    }
    seen.tape.frames = FRAMES;
    seen.time.played = seen.time.credited = FRAMES / 60.0;
    seen.time.playEndFrame = FRAMES;
    return seen;
}

std::string paceOf(const Play& p) {
    const Seen seen = play(p);
    return checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS);
}

constexpr char SLOW[] = "the game was hidden, paused or played slowly for too long";
constexpr char FAST[] = "the game ran faster than real time";
constexpr char CLOCK_AHEAD[] = "the game's clock ran ahead of real time";

TEST(Pace, GenuineGamesPassAndSlowOrFastOnesAreNamed) {
    struct Case {
        const char* what;
        Play play;
        const char* reason;
    };
    const Case cases[] = {
        {"at the game's speed", Play{}, ""},
        {"a minute hidden", Play{1, {{100.5, 60}}}, ""},
        {"a minute paused", Play{1, {{100.5, 60, true}}}, ""},
        {"paused at a report's frame", Play{1, {{60, 30, true}}}, ""},
        {"a slow network", Play{1, {{30.5, 45}}, 4.9}, ""},
        {"the first report 5 s late", reportLate(60, 5), ""},
        {"a report 5 s late mid-game", reportLate(600, 5), ""},
        {"a pause the reports do not frame", Play{1, {{102.5, 30, true}}, 0.8, 60, FRAMES, false}, ""},
        {"a tenth slower: 24 s, within the allowance", Play{1.1, {}}, ""},
        {"half speed", Play{2, {}}, SLOW},
        {"half speed with a hidden minute", Play{2, {{100.5, 60}}}, SLOW},
        {"hidden too long", Play{1, {{100.5, 200}}}, SLOW},
        {"a minute hidden and two more of slow play", Play{1.6, {{100.5, 60}}}, SLOW},
        {"twice as fast", Play{0.5, {}}, FAST},
        {"reports stop halfway", Play{1, {}, 0.8, 60, FRAMES / 2}, "no progress report from the game's last seconds"},
        {"the first report late", Play{1, {}, 0.8, 600}, "no progress report from the game's first seconds"},
    };
    for (const Case& c : cases) EXPECT_EQ(paceOf(c.play), c.reason) << c.what;
}

// Half speed, paid back: every second of game a short pause whose clock is
// moved on by what the play lost, with reports framing each pause as a
// genuine page's would. The rules never used the paused time, so it counts
// against the allowance and the game is refused.
TEST(Pace, SlowMotionPaidBackInPausesIsRefused) {
    Play slow{2, {}};
    for (int second = 0; second < FRAMES / 60; ++second) slow.stops.push_back({second + 0.5, 0.1, true});
    Seen seen = play(slow);
    // The tape's clock claims exactly the board's time: the forger's aim.
    for (TapeCheckpoint& c : seen.tape.checkpoints) c.seconds = c.frame / 60.0 * 2;
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS), SLOW);
}

// The tape's own clock (which the calendar follows) never claims more time
// than passed on the board's.
TEST(Pace, TapeClockAheadOfTheBoardsIsRefused) {
    Seen seen = play(Play{});
    for (TapeCheckpoint& c : seen.tape.checkpoints)
        if (c.frame > 600) c.seconds += 30;
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS), CLOCK_AHEAD);
}

// Time banked by playing fast is refused, beyond what a late report explains.
TEST(Pace, BankingTimeByPlayingFastIsRefused) {
    Seen seen = play(Play{});
    for (ProgressReport& r : seen.reports)
        if (r.frame > 60 * 60) r.receivedMs -= 20000;  // the first minute played in 40 s
    for (TapeCheckpoint& c : seen.tape.checkpoints) c.seconds = 0;
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS - 30000), FAST);
}

// Reports after the play ended (the name typed at leisure) are not timed;
// the playback, which stops at the game over, has no time for them.
TEST(Pace, OnlyPlayIsTimed) {
    Seen seen = play(Play{});
    seen.time.playEndFrame = FRAMES - 600;
    seen.time.played = seen.time.credited = seen.time.playEndFrame / 60.0;
    seen.time.checkpoints.resize(seen.time.playEndFrame / 60);
    for (ProgressReport& r : seen.reports)
        if (r.frame > seen.time.playEndFrame) r.receivedMs += 120000;
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS), "");
}

// Anyone holding the ticket's text can send reports; only those that match
// the tape are the game's, so made-up ones spoil nothing.
TEST(Pace, ReportsTheTapeDoesNotHoldArePassedOver) {
    Seen seen = play(Play{});
    EXPECT_EQ(checkPace({}, seen.tape, seen.time, PaceRules{}, START_MS),
              "no progress reports reached the board during the game");
    std::vector<ProgressReport> forged = seen.reports;
    for (ProgressReport& r : forged) r.checkpoint ^= 1;
    EXPECT_EQ(checkPace(forged, seen.tape, seen.time, PaceRules{}, START_MS),
              "no progress reports reached the board during the game");
    std::vector<ProgressReport> both = seen.reports;
    for (ProgressReport r : seen.reports) {
        r.checkpoint ^= 1;
        r.receivedMs -= 10000;  // ahead of the genuine ones
        both.push_back(r);
    }
    both.push_back({FRAMES + 60, seen.reports.back().receivedMs + 1000, 1});
    std::sort(both.begin(), both.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    EXPECT_EQ(checkPace(both, seen.tape, seen.time, PaceRules{}, START_MS), "");
}

// The game's start is tied to its ticket's issue: a ticket kept for minutes
// before its game began is refused, and the time it waited counts.
TEST(Pace, AGameBegunLongAfterItsTicketIsRefused) {
    const Seen seen = play(Play{});
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS - 60000), "");
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS - 121000),
              "the game began too long after its ticket was issued");
    const Seen hidden = play(Play{1, {{100.5, 140}}});
    EXPECT_EQ(checkPace(hidden.reports, hidden.tape, hidden.time, PaceRules{}, START_MS - 60000), SLOW);
}

// Many short "hidden" gaps, each opened by a fake report, buy no more than
// the allowance: the slow play they hide counts against it.
TEST(Pace, ManyShortGapsCountAgainstTheAllowance) {
    Seen seen = play(Play{});
    seen.reports.clear();
    double real = 0;
    for (const TapeCheckpoint& at : seen.tape.checkpoints) {
        real += at.frame % 600 == 0 ? 1 + 8 : 1;  // every 10 s of game, 8 s more than a second
        seen.reports.push_back({at.frame, START_MS + static_cast<int64_t>(real * 1000), at.hash});
    }
    for (TapeCheckpoint& c : seen.tape.checkpoints) c.seconds = 0;
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS), SLOW);
}

// What the playback measured beyond the reports: pauses counted, and a gdi
// level timer that kept to the game's clock.
TEST(Pace, ThePlaybacksOwnFindingsAreRefused) {
    Seen seen = play(Play{});
    seen.time.pauses = 31;
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS), "the game was paused too often");
    seen.time.pauses = 30;
    seen.time.levelTimerHeld = false;
    EXPECT_EQ(checkPace(seen.reports, seen.tape, seen.time, PaceRules{}, START_MS),
              "the level timer did not keep to the game's clock");
}

}  // namespace
