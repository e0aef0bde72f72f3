// The time check's bound, searched for its worst case: the real time a game
// may spend beyond its own, from its ticket's issue to its last report in
// play, is at most the allowance, a report's lateness and the clocks' drift.
// A cheat's game is built step by step through the playback's own
// accounting (play steps, waits, pauses, clock jumps) and its reports timed
// as the cheat likes; random strategies, then a greedy climb from the
// worst, try to buy more. Beside them, genuine games of every kind pass.

#include "board/LevelTimer.h"
#include "board/Pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

constexpr int64_t ISSUED_MS = 1800000000000;

// How a game is played, and how its reports travel.
struct Strategy {
    double minutes = 5;
    double picture = 1.0 / 60;  // the display's frame time, claimed
    double playSpeed = 1;       // real seconds per second of play
    double slowShare = 1;       // the share of play steps played at playSpeed; the rest at the game's speed
    double waitReal = 1;        // real time taken by the waits, as a share of what they claim
    int pauseEvery = 0;         // play steps between F8 taps; 0 for none
    double pauseClaim = 0;      // seconds each pause's loop shows on the tape
    double pauseReal = 0;       // seconds each pause really takes
    int jumpEvery = 0;          // play steps between forward jumps of the clock; 0 for none
    double jump = 0;            // seconds each jump claims, in real time none
    double titleSeconds = 0;    // from the ticket's issue to the game's start
    double reportDelay = 0;     // each report's lateness, up to this
    double withheld = 0;        // the share of reports never sent
    double holdBack = 0;        // seconds every report is held before sending, beside the delay
    uint32_t seed = 1;
};

struct Played {
    std::string verdict;
    double gain = 0;   // real time beyond the game's own, to the last report in play
    double bound = 0;  // what the threat model allows for this game
};

constexpr double LEVEL_SECONDS = 119;  // a level's play, then the next one's start and its waits
constexpr int WAIT_PICTURES = 90;      // a level start's fades and reveal
constexpr double WAIT_SLEEPS = 3.0;    // and its announcement

Played play(const Strategy& s) {
    const PaceRules rules;
    std::mt19937 random(s.seed);
    std::uniform_real_distribution<double> unit(0, 1);
    PlaybackTime time;
    TapeFacts tape;
    std::vector<ProgressReport> reports;
    double claimed = 0, real = s.titleSeconds, own = 0;
    double lastReportedOwn = 0, lastReportedReal = 0, lastDue = 0;
    bool last = false;
    int64_t frames = 0;
    int playSteps = 0;
    const auto step = [&](StepSeen seen, double realSeconds, double ownSeconds) {
        seen.framesPlayed = ++frames;
        time.add(seen);
        claimed += seen.spent;
        real += realSeconds;
        own += ownSeconds;
        if (frames % CHECKPOINT_FRAMES != 0) return;
        tape.checkpoints.push_back({frames, static_cast<uint64_t>(frames), claimed});
        // The first checkpoint, one every 5 s of game, and the last as the play ends.
        const bool due = frames == CHECKPOINT_FRAMES || own - lastDue >= 5 || last;
        if (!due) return;
        lastDue = own;
        if (!last && unit(random) < s.withheld) return;
        const double arrives = real + s.holdBack + unit(random) * s.reportDelay;
        reports.push_back({frames, ISSUED_MS + static_cast<int64_t>(arrives * 1000), static_cast<uint64_t>(frames)});
        lastReportedOwn = own;
        lastReportedReal = real;
    };
    const auto waits = [&] {
        for (int i = 0; i < WAIT_PICTURES; ++i) step({false, 0, s.picture, 0, 1}, s.picture * s.waitReal, s.picture);
        step({false, 0, WAIT_SLEEPS, WAIT_SLEEPS, 1}, WAIT_SLEEPS * s.waitReal, WAIT_SLEEPS);
    };
    const int64_t steps = static_cast<int64_t>(s.minutes * 60 / s.picture);
    waits();
    for (int64_t i = 0; i < steps; ++i) {
        StepSeen seen{true, s.picture, s.picture, 0, 1};
        const double speed = unit(random) < s.slowShare ? s.playSpeed : 1;
        double realSeconds = s.picture * speed, ownSeconds = s.picture;
        ++playSteps;
        if (s.pauseEvery > 0 && playSteps % s.pauseEvery == 0) {
            seen.pauseBegan = true;
            seen.spent += s.pauseClaim + 0.3;  // the loop, and its sleeps on entry and exit
            realSeconds += s.pauseReal;
            ownSeconds += s.picture;  // the picture after it, which no play time covers
        }
        if (s.jumpEvery > 0 && playSteps % s.jumpEvery == 0) {
            seen.frameSeconds += s.jump;
            seen.spent += s.jump;
            ownSeconds += s.jump;  // the rules moved by it
        }
        last = i + CHECKPOINT_FRAMES >= steps && (frames + 1) % CHECKPOINT_FRAMES == 0;
        step(seen, realSeconds, ownSeconds);
        if (playSteps % static_cast<int>(LEVEL_SECONDS / s.picture) == 0) waits();
    }
    tape.frames = frames;
    Played result;
    result.verdict = checkPace(reports, tape, time, rules, ISSUED_MS);
    result.gain = lastReportedReal - lastReportedOwn;
    result.bound = rules.hiddenAllowance + rules.latency + rules.drift * lastReportedOwn;
    return result;
}

Strategy randomStrategy(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double pictures[] = {1.0 / 144, 1.0 / 60, 1.0 / 30};
    Strategy s;
    s.minutes = 1 + 14 * unit(random);
    s.picture = pictures[random() % 3];
    if (random() % 50 == 0) s.minutes = 60 + 120 * unit(random), s.picture = 1.0 / 30;  // the longest games too
    s.playSpeed = 0.5 + 2.5 * unit(random);
    s.slowShare = unit(random);
    s.waitReal = unit(random) * 1.5;
    s.pauseEvery = random() % 2 ? 0 : 30 + static_cast<int>(random() % 3000);
    s.pauseClaim = 3 * unit(random);
    s.pauseReal = 10 * unit(random);
    s.jumpEvery = random() % 3 ? 0 : 60 + static_cast<int>(random() % 3000);
    s.jump = 2 * unit(random);
    s.titleSeconds = 150 * unit(random);
    s.reportDelay = 10 * unit(random);
    s.withheld = random() % 2 ? 0 : 0.5 * unit(random);
    s.holdBack = 5 * unit(random);
    s.seed = static_cast<uint32_t>(random());
    return s;
}

// A small change of one part of the strategy, for the climb.
Strategy mutated(Strategy s, std::mt19937& random) {
    std::normal_distribution<double> nudge(0, 0.2);
    const auto scale = [&](double& value, double low, double high) {
        value = std::clamp(value * (1 + nudge(random)) + nudge(random) * 0.1, low, high);
    };
    switch (random() % 9) {
        case 0: scale(s.playSpeed, 0.3, 4); break;
        case 1: scale(s.slowShare, 0, 1); break;
        case 2: scale(s.waitReal, 0, 2); break;
        case 3: scale(s.pauseReal, 0, 20); break;
        case 4: scale(s.pauseClaim, 0, 5); break;
        case 5: scale(s.titleSeconds, 0, 200); break;
        case 6: scale(s.reportDelay, 0, 20); break;
        case 7: scale(s.holdBack, 0, 10); break;
        default: s.seed = static_cast<uint32_t>(random()); break;
    }
    return s;
}

TEST(TimeBudget, NoStrategyGainsMoreThanTheBound) {
    std::mt19937 random(2027);
    std::vector<std::pair<double, Strategy>> accepted;
    int tried = 0;
    const auto judge = [&](const Strategy& s) {
        ++tried;
        const Played p = play(s);
        if (!p.verdict.empty()) return false;
        EXPECT_LE(p.gain, p.bound + 1e-6)
            << "minutes " << s.minutes << " speed " << s.playSpeed << " share " << s.slowShare << " pauses every "
            << s.pauseEvery << " real " << s.pauseReal << " title " << s.titleSeconds;
        accepted.push_back({p.gain - p.bound, s});
        return true;
    };
    for (int i = 0; i < 4000; ++i) judge(randomStrategy(random));
    ASSERT_FALSE(accepted.empty());
    // From the worst games found, climb: a change is kept when the game is
    // still taken and its gain nearer the bound.
    std::sort(accepted.begin(), accepted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::pair<double, Strategy>> climbers(accepted.begin(),
                                                      accepted.begin() + std::min<size_t>(20, accepted.size()));
    for (auto& [margin, strategy] : climbers) {
        for (int round = 0; round < 100; ++round) {
            const Strategy next = mutated(strategy, random);
            const Played p = play(next);
            ++tried;
            if (!p.verdict.empty()) continue;
            EXPECT_LE(p.gain, p.bound + 1e-6);
            if (p.gain - p.bound > margin) margin = p.gain - p.bound, strategy = next;
        }
    }
    double worst = -1e9;
    for (const auto& [margin, strategy] : climbers) worst = std::max(worst, margin);
    // The search is not idle: it finds games that spend nearly all the bound.
    EXPECT_GT(worst, -20) << "the worst accepted game stays " << -worst << " s under the bound, of " << tried;
}

// Genuine players: any display, pauses within the allowance, reports up to
// 5 s late.
TEST(TimeBudget, GenuineGamesPass) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 300; ++i) {
        Strategy s = randomStrategy(random);
        s.withheld = 0;
        s.playSpeed = 1;
        s.waitReal = 1;
        s.jumpEvery = 0;
        s.holdBack = 0;
        s.reportDelay = 5 * unit(random);
        s.titleSeconds = 60 * unit(random);
        s.pauseClaim = 10 * unit(random);
        s.pauseReal = s.pauseClaim + 0.3 + s.picture;
        s.pauseEvery = static_cast<int>((1 + random() % 60) / s.picture);
        // Paused within what the allowance leaves after the title.
        const double pauses = std::floor(s.minutes * 60 / s.picture / s.pauseEvery);
        if (pauses * s.pauseReal + s.titleSeconds > 170 || pauses > 30) s.pauseEvery = 0;
        EXPECT_EQ(play(s).verdict, "") << "minutes " << s.minutes << " picture " << s.picture;
    }
}

// A level of the gdi program lasts 119 ticks: whatever a tape does with its
// ticks, an accepted level lasted 119 s of the game's clock, give or take
// what the timer's rounding allows.
TEST(TimeBudget, AcceptedTickPlacementsKeepTheLevelsLength) {
    const LevelTimerRules rules;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    int accepted = 0;
    for (int game = 0; game < 4000; ++game) {
        LevelTimerCheck check;
        const double late = unit(random) * 0.05;  // each tick's lateness on this machine, per tick
        const double skip = game % 4 == 0 ? 0.02 : 0, extra = game % 4 == 1 ? 0.02 : 0;
        double clock = 0, lastTick = 0;
        check.clockRead(clock);
        check.started();
        int ticks = 0;
        double next = 1 + late * unit(random);
        while (ticks < 119) {
            clock += unit(random) < 0.01 ? 0.2 : 1.0 / 60;  // a pause's sleep now and then
            check.clockRead(clock);
            while (clock >= next && ticks < 119) {
                if (unit(random) >= skip) {
                    check.ticked();
                    ++ticks;
                    lastTick = clock;
                }
                if (unit(random) < extra) check.ticked(), ++ticks;
                next += 1 + late * unit(random);
            }
        }
        check.stopped();
        check.clockRead(clock + 1.0 / 60);
        if (!check.held()) continue;
        ++accepted;
        EXPECT_GE(lastTick, 119 - rules.early - 0.2);
        EXPECT_LE(lastTick, 119 * (1 + rules.drift) + rules.late + 0.2);
    }
    EXPECT_GT(accepted, 1000) << "genuine timers, a little late, pass";
}

}  // namespace
