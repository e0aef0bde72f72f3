/*
 * Tests the level clock in both builds: that it counts down to the next level, that it stands
 * still when play does, and that it keeps pace with the frames. The first two tests call
 * countdownTick directly, while the last lets the fixture run frames.
 */
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Countdown : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        fx.start();
        game.state = STATE_PLAY;
        game.lives = 3;
        game.explosionTime = 0.0;
    }
    std::string time() const {
        return std::to_string(game.timeMinutes.load()) + ":" + std::to_string(game.timeSeconds.load());
    }

    PlayFixture fx{GetParam()};
    // Refers into fx, so it must be declared after it: members are initialised in declaration
    // order.
    Game& game = fx.game;
};

}  // namespace

TEST_P(Countdown, EndsTheLevelAtZeroAfterEveryCountedSecond) {
    const struct { int minutes, seconds, ticks; } cases[] = {{1, 59, 119}, {1, 40, 100}, {1, 20, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        game.state = STATE_PLAY;
        game.timeMinutes = c.minutes;
        game.timeSeconds = c.seconds;
        fx.scripted.startLevelTimer();
        int ticks = 0;
        bool passedTheMinute = false;
        // The limit of 200 ends the loop if the clock never reaches zero; the longest case needs
        // 119 ticks.
        while (game.state == STATE_PLAY && ticks < 200) {
            game.countdownTick();
            ++ticks;
            // Takes the tick across the minute here, to see that 1:0 is followed by 0:59 and no
            // second is dropped or counted twice.
            if (time() == "1:0") {
                game.countdownTick();
                ++ticks;
                passedTheMinute = time() == "0:59";
            }
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_TRUE(passedTheMinute);
        EXPECT_EQ(game.state, STATE_NEXT_LEVEL);
        EXPECT_EQ(time(), "0:0");
        // At the end of the level the gdi build has stopped its timer, while under ddraw the one
        // started above is still running.
        EXPECT_EQ(fx.scripted.levelTimerRunning(), !fx.isGdi());
    }
}

// Sets one blocking condition at a time and lifts it before the next, so each must stop the clock
// by itself.
TEST_P(Countdown, StandsStillWhilePausedExplodingOrAfterTheLastLife) {
    game.timeMinutes = 1;
    game.timeSeconds = 30;
    game.state = STATE_PAUSED;
    game.countdownTick();
    game.state = STATE_PLAY;
    game.explosionTime = 0.1;
    game.countdownTick();
    game.explosionTime = 0.0;
    game.lives = 0;
    game.countdownTick();
    EXPECT_EQ(time(), "1:30");
}

// gdi counts the window timer's ticks, ddraw the calendar second in the play step.
TEST_P(Countdown, CountsOneSecondOfPlayAtATime) {
    fx.startPlaying();
    fx.frame();
    fx.frames(600);
    // At 60 frames a second, 600 frames take ten seconds off a clock that starts near 1:59.
    EXPECT_NEAR(game.timeSeconds, 49, 1);
    EXPECT_EQ(game.timeMinutes, 1);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Countdown, ::testing::Values(Build::gdi, Build::ddraw));
