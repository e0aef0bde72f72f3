/*
 * Checks that F8 stops play inside a single frame step until F8 comes again, in both builds. Each
 * test brings the fixture into play, feeds it scripted or held keys, runs one frame or calls the
 * pause directly, then reads the clock, the recorded sleeps and the game state. Key events are
 * timed in frames from the current one, so a script must be set just before the frame that pauses.
 */
#include "game/Keys.h"
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

namespace {

class Pause : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        fx.startPlaying();
        fx.frame();
    }
    // F8 goes down now and again after some frames, each time for two frames.
    void pressF8Twice(int framesBetween) {
        const int64_t now = fx.scripted.currentFrame();
        fx.scripted.setScript({{now, ScriptEvent::down, KEY_F8},
                               {now + 2, ScriptEvent::up, KEY_F8},
                               {now + framesBetween, ScriptEvent::down, KEY_F8},
                               {now + framesBetween + 2, ScriptEvent::up, KEY_F8}});
    }

    PlayFixture fx{GetParam()};
    Game& game = fx.game;
};

}  // namespace

TEST_P(Pause, HoldsThePlayUntilF8Again) {
    pressF8Twice(120);
    const double before = fx.clock.seconds();
    fx.frame();
    EXPECT_EQ(game.state, STATE_PLAY);
    EXPECT_NEAR(fx.clock.seconds() - before, 2.1, 0.05);  // until F8, then the last 100 ms
    // SetUp already left one long sleep, so entries 1 and 2 are the pause's own.
    ASSERT_EQ(fx.host.longSleeps.size(), 3u);
    EXPECT_EQ(fx.host.longSleeps[1].milliseconds, 200);
    EXPECT_EQ(fx.host.longSleeps[2].milliseconds, 100);
    EXPECT_EQ(readText(fx.host.longSleeps[2].screen, 290, 225, 10), "pause mode");
    if (!fx.isGdi()) {
        EXPECT_EQ(game.levelClock, fx.scripted.calendarTime());
    }
}

TEST_P(Pause, EndsAtOnceWhenF8IsStillHeldAfterTheFirstSleep) {
    fx.scripted.holdKey(KEY_F8, true);
    const int presents = fx.soft().presentCount();
    fx.frame();
    EXPECT_EQ(game.state, STATE_PLAY);
    // 3127 ms come from SetUp; the pause adds its 200 and 100.
    EXPECT_EQ(fx.host.slept, 3127 + 300);
    EXPECT_LE(fx.soft().presentCount() - presents, 1);  // only the frame's own
}

TEST_P(Pause, KeepsALevelEndThatCameBeforeIt) {
    game.timeMinutes = 0;
    game.timeSeconds = 1;
    game.countdownTick();
    ASSERT_EQ(game.state, STATE_NEXT_LEVEL);
    // Held F8 lets this direct call return, as no script presses it again.
    fx.scripted.holdKey(KEY_F8, true);
    game.pause();
    EXPECT_EQ(game.state, STATE_NEXT_LEVEL);
}

TEST(PauseGdi, EndsWhenTheProgramQuits) {
    PlayFixture fx(Build::gdi);
    fx.startPlaying();
    fx.frame();
    EXPECT_EQ(fx.host.slept, 3127);
    const int64_t now = fx.scripted.currentFrame();
    // F8 is up again well before the 200 ms sleep ends, so only the quit request can end the
    // pause.
    fx.scripted.setScript({{now, ScriptEvent::down, KEY_F8}, {now + 2, ScriptEvent::up, KEY_F8}});
    fx.scripted.requestQuit();
    fx.frame();  // F8 pauses; the loop ends without F8 coming again
    EXPECT_EQ(fx.host.slept, 3127 + 300);
    EXPECT_EQ(fx.game.state, STATE_PLAY);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Pause, ::testing::Values(Build::gdi, Build::ddraw));
