/*
 * Drives the frame pacer and the frame counter with a clock that moves only when told, so waits
 * and report lines can be checked without real sleeping. A frame advances the clock by its work,
 * asks the pacer for the wait and advances by that as well, which brings it to the next boundary.
 */
#include "core/FakeClock.h"
#include "core/FrameCounter.h"
#include "core/FramePacer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double FRAME = 1.0 / 60;
constexpr double COUNT = 1e-7;  // one count of the fake performance counter

// Runs a frame of the given work, then waits as the loop would; returns the wait.
double runFrame(FakeClock& clock, FramePacer& pacer, double work) {
    clock.advance(work);
    const double wait = pacer.secondsToNextFrame();
    clock.advance(wait);
    return wait;
}

}  // namespace

TEST(FramePacer, FramesStartOnBoundariesFromTheStartWithoutDrift) {
    FakeClock clock;
    clock.advance(12.345);
    FramePacer pacer(clock);
    const double works[] = {0.001, 0.009, 0.016, 0.0, 0.004};
    for (int frame = 1; frame <= 600; ++frame) {
        runFrame(clock, pacer, works[frame % 5]);
        // The target is counted from the start, not from the frame before, so errors carried from
        // frame to frame would add up and show.
        ASSERT_NEAR(clock.seconds(), 12.345 + frame * FRAME, 2 * COUNT) << "frame " << frame;
    }
}

TEST(FramePacer, ALateFrameHurriesTheNextByAtMostOneFrame) {
    FakeClock clock;
    FramePacer pacer(clock);
    runFrame(clock, pacer, 0.002);
    // The work ends at 2.5 frames, past the boundary at 2, so there is no wait. The boundary at 3
    // stands, which leaves the next frame 8.33 - 1 = 7.33 ms.
    EXPECT_EQ(runFrame(clock, pacer, 1.5 * FRAME), 0) << "late by half a frame: the next starts at once";
    EXPECT_NEAR(runFrame(clock, pacer, 0.001), FRAME / 2 - 0.001, 2 * COUNT);
    EXPECT_NEAR(clock.seconds(), 3 * FRAME, 2 * COUNT) << "back on the schedule";
}

// A frame that sleeps (an announcement), a stopped process or a machine
// that slept: one long frame, then the schedule starts again from now.
TEST(FramePacer, AJumpRestartsTheScheduleWithoutABurst) {
    // The shortest jump ends at 3.5 frames, 1.5 past the boundary at 2 and so more than may be
    // caught up.
    for (const double jump : {2.5 * FRAME, 3.0, 3600.0}) {
        FakeClock clock;
        FramePacer pacer(clock);
        runFrame(clock, pacer, 0.002);
        EXPECT_EQ(runFrame(clock, pacer, jump), 0) << jump;
        const double restart = clock.seconds();
        for (int frame = 1; frame <= 5; ++frame) {
            EXPECT_GT(runFrame(clock, pacer, 0.002), 0) << jump << " frame " << frame;
            EXPECT_NEAR(clock.seconds(), restart + frame * FRAME, 2 * COUNT) << jump << " frame " << frame;
        }
    }
}

TEST(FramePacer, AClockThatGoesBackRestartsWithoutALongWait) {
    FakeClock clock;
    clock.advance(100);
    FramePacer pacer(clock);
    runFrame(clock, pacer, 0.002);
    // Held to the old schedule, the pacer would now ask for a wait of about 50 s.
    clock.advance(-50);
    EXPECT_EQ(pacer.secondsToNextFrame(), 0);
    EXPECT_NEAR(runFrame(clock, pacer, 0.002), FRAME - 0.002, 2 * COUNT);
}

TEST(FramePacer, PacesWithTheMillisecondClockWhereThereIsNoCounter) {
    FakeClock clock(false);
    FramePacer pacer(clock);
    EXPECT_EQ(pacer.countsPerSecond(), 1000);
    // Boundaries are multiples of 1/60 s cut to whole milliseconds: the fourth, 66.67, gives 66,
    // where four steps of 16 ms would give 64.
    for (const double expected : {0.016, 0.033, 0.050, 0.066}) {
        runFrame(clock, pacer, 0.001);
        EXPECT_NEAR(clock.seconds(), expected, 1e-9);
    }
}

TEST(FrameCounter, ReportsOnceASecondFramesAndTheirTimes) {
    FakeClock clock;
    FrameCounter counter(clock);
    FramePacer pacer(clock);
    std::string reports[2];
    int count = 0;
    for (int frame = 0; frame <= 120; ++frame) {
        const std::string line = counter.frameStarted();
        if (!line.empty() && count < 2) reports[count] = line;
        if (!line.empty()) ++count;
        clock.advance(frame == 30 ? 0.012 : 0.002);
        counter.frameEnded();
        clock.advance(pacer.secondsToNextFrame());
    }
    EXPECT_EQ(count, 2);
    // Frame 30 is in the first report: (59 * 2 + 12) / 60 = 2.17 ms of work. Its 12 ms still fit
    // in a frame, so the longest stays 16.67 ms.
    EXPECT_EQ(reports[0], "fps 60.0 frame 16.67 ms longest 16.67 ms work 2.17 ms");
    EXPECT_EQ(reports[1], "fps 60.0 frame 16.67 ms longest 16.67 ms work 2.00 ms");
}

TEST(FrameCounter, ShowsALongFrame) {
    FakeClock clock;
    FrameCounter counter(clock);
    std::string line;
    for (int frame = 0; line.empty(); ++frame) {
        line = counter.frameStarted();
        counter.frameEnded();
        clock.advance(frame == 3 ? 0.5 : 0.1);
    }
    // Five frames of 0.1 s and one of 0.5 s fill the first second, and 1000 / 6 = 166.67 ms.
    EXPECT_EQ(line, "fps 6.0 frame 166.67 ms longest 500.00 ms work 0.00 ms");
}
