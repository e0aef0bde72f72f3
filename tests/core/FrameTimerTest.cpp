/*
 * Checks that each update measures the seconds since the last update or restart, from the
 * performance counter or, where there is none, from the millisecond clock. Until the first update
 * the timer holds preset values.
 */
#include "core/FakeClock.h"
#include "core/FrameTimer.h"

#include <gtest/gtest.h>

TEST(FrameTimer, StartsWithOneSecondAndNoCount) {
    FakeClock clock;
    clock.advance(5);
    FrameTimer timer(clock);
    EXPECT_FLOAT_EQ(timer.seconds(), 1.0f);
    EXPECT_EQ(timer.counter(), 0);
}

TEST(FrameTimer, MeasuresThePerformanceCounterBetweenUpdates) {
    FakeClock clock(true, 3'579'545);
    FrameTimer timer(clock);
    clock.advance(0.25);
    timer.update();
    // At this rate one count lasts about 0.28 microseconds, so the tolerance covers a time cut to
    // whole counts.
    EXPECT_NEAR(timer.seconds(), 0.25f, 1e-6);
    EXPECT_EQ(timer.counter(), clock.performanceCounter());
    // The clock has not moved since the last update, so a zero frame time must be possible.
    timer.update();
    EXPECT_FLOAT_EQ(timer.seconds(), 0.0f);
}

TEST(FrameTimer, FallsBackToTheMillisecondClock) {
    FakeClock clock(false);
    FrameTimer timer(clock);
    clock.advance(1.5);
    timer.update();
    EXPECT_NEAR(timer.seconds(), 1.5f, 1e-6);
    EXPECT_EQ(timer.counter(), 1500);
}

TEST(FrameTimer, ReportsALongFrameUnclamped) {
    FakeClock clock;
    FrameTimer timer(clock);
    clock.advance(3.0);
    timer.update();
    EXPECT_NEAR(timer.seconds(), 3.0f, 1e-6);
}

// A wait ended by restart() is left out of the next frame, with either clock.
TEST(FrameTimer, RestartLeavesTheWaitOutOfTheNextFrame) {
    for (const bool highResolution : {true, false}) {
        SCOPED_TRACE(highResolution);
        FakeClock clock(highResolution);
        FrameTimer timer(clock);
        timer.update();
        clock.advance(3.0);
        // Without this call the next update would report 3.02 s instead of 0.02 s.
        timer.restart();
        EXPECT_EQ(timer.counter(), highResolution ? clock.performanceCounter() : 3000);
        clock.advance(0.02);
        timer.update();
        EXPECT_NEAR(timer.seconds(), 0.02f, 1e-6);
    }
}
