// A wait inside a frame step (the level announcement, a ship's appearance, the
// pause, the game-over picture) is no frame: the frame after it measures only
// itself, while a slow frame is still measured in full.

#include "game/Blocks.h"
#include "game/Keys.h"
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

namespace {

class FrameAfterWait : public ::testing::TestWithParam<Build> {
protected:
    // startPlaying's last frame announced level 1 and revealed the ship.
    void SetUp() override { fx.startPlaying(); }
    void expectOrdinaryFrame() const { EXPECT_NEAR(game.frameSeconds, fx.step, 1e-4); }

    PlayFixture fx{GetParam()};
    Game& game = fx.game;
};

}  // namespace

TEST_P(FrameAfterWait, AfterTheLevelAnnouncementABlockFallsOneFramesWay) {
    Entity& block = fx.addFallingBlock(BLOCK_PLAIN, 3, 1);
    fx.frame();
    expectOrdinaryFrame();
    EXPECT_NEAR(block.y, 1 + 48 * fx.step, 1e-4);
    EXPECT_NEAR(game.player->head->blinkTime, 40 - 5 * fx.step, 1e-4);

    fx.longFrame(0.5);
    EXPECT_NEAR(game.frameSeconds, 0.5, 1e-4);
}

TEST_P(FrameAfterWait, AfterANewShipAppears) {
    game.player->velX = 100;  // keeps the steps drawing
    game.dying = 1;           // the explosion is over: this step brings the new ship
    fx.frame();
    ASSERT_EQ(game.dying, 0);
    fx.frame();
    expectOrdinaryFrame();
}

TEST_P(FrameAfterWait, AfterThePause) {
    const int64_t now = fx.scripted.currentFrame();
    fx.scripted.setScript({{now, ScriptEvent::down, KEY_F8},
                           {now + 2, ScriptEvent::up, KEY_F8},
                           {now + 60, ScriptEvent::down, KEY_F8},
                           {now + 62, ScriptEvent::up, KEY_F8}});
    fx.frame();
    fx.frame();
    expectOrdinaryFrame();
}

TEST_P(FrameAfterWait, AfterTheGameOverPicture) {
    game.player->velX = 100;
    game.lives = 0;
    fx.frame();
    ASSERT_EQ(game.state, STATE_HISCORE);
    fx.frame();  // the score goes into the table
    fx.frame();  // the first title frame
    expectOrdinaryFrame();
    EXPECT_NEAR(game.pageTime, 2.0 + fx.step, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, FrameAfterWait, ::testing::Values(Build::gdi, Build::ddraw));
