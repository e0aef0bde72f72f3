#include "game/Blocks.h"
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

namespace {

class EnergyAndLives : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        fx.startPlaying();
        fx.frame();
        game.clearPlayfield();
        if (fx.isGdi()) fx.scripted.startLevelTimer();
        fx.placeShip(300, 300);  // x 300..347, y 300..331
        game.maxFallingBlocks = 0;
    }
    // A block far from the ship keeps every step drawing.
    void keepSomethingMoving() { fx.addFallingBlock(BLOCK_PLAIN, 0, 1).speed = 10; }
    int count(const EntityList& list) const {
        int n = 0;
        for (const Entity* node = list.head; node; node = node->next) ++n;
        return n;
    }
    // Frames until the state changes or the limit passes.
    int framesWhile(int stateNow, int limit) {
        int frames = 0;
        while (game.state == stateNow && frames < limit) {
            fx.frame();
            ++frames;
        }
        return frames;
    }

    PlayFixture fx{GetParam()};
    Game& game = fx.game;
};

struct ContactCase {
    const char* name;
    bool blinking;
    double energy;
    double expected;  // negative: energy minus one frame of damage
};

}  // namespace

TEST_P(EnergyAndLives, ContactDrainsEnergyOnlyWhenNotBlinkingAndNotExactlyZero) {
    const ContactCase cases[] = {
        {"landed block", false, 100, -1},
        {"blinking", true, 100, 100},
        {"exactly zero", false, 0, 0},
    };
    game.setCell(9, 19, CELL_LANDED);  // x 288..319, y 304..319: under the ship
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.name);
        game.energy = c.energy;
        game.player->head->blinking = c.blinking;
        game.player->head->blinkTime = 20;
        game.player->velX = 0.001;  // moves, but not off the block
        fx.frame();
        const double expected = c.expected < 0 ? c.energy - game.frameSeconds * game.damageRate : c.expected;
        EXPECT_DOUBLE_EQ(game.energy, expected);
    }
}

TEST_P(EnergyAndLives, LosesOneFrameOfEnergyForFallingAndLandedContactTogether) {
    game.setCell(9, 19, CELL_LANDED);
    fx.addFallingBlock(BLOCK_PLAIN, 10, 300);  // x 320..351
    fx.frame();
    EXPECT_DOUBLE_EQ(game.energy, 100 - game.frameSeconds * 50.0);
}

TEST_P(EnergyAndLives, ExplodesAndRespawnsAfterFourSeconds) {
    keepSomethingMoving();
    game.energy = -1;
    game.timeSeconds = 30;
    fx.frame();
    EXPECT_EQ(game.lives, 2);
    EXPECT_EQ(game.dying, 1);
    EXPECT_DOUBLE_EQ(game.explosionTime, 4.0 - game.frameSeconds);
    EXPECT_EQ(count(*game.debris), 30);
    EXPECT_EQ(count(*game.dust), 12);
    EXPECT_GE(count(*game.bubbles), 30);
    EXPECT_EQ(game.energy, 0.0);  // the HUD set it back to 0
    EXPECT_FALSE(fx.scripted.levelTimerRunning());
    game.player->posX = 100;

    int frames = 0;
    while (game.dying && frames < 400) {
        fx.frame();
        ++frames;
    }
    EXPECT_NEAR(frames, 240, 1);
    EXPECT_EQ(game.lives, 2);
    EXPECT_EQ(game.explosionTime, 0.0);
    EXPECT_EQ(game.energy, 100.0);
    EXPECT_EQ(game.player->posX, 300.0);
    EXPECT_EQ(game.player->head->blinking, 1);
    EXPECT_EQ(game.timeSeconds, 30);  // the level time stood still
    EXPECT_EQ(fx.scripted.levelTimerRunning(), fx.isGdi());
}

TEST_P(EnergyAndLives, EndsTheGameAfterTheLastLifesExplosion) {
    keepSomethingMoving();
    game.lives = 1;
    game.energy = -1;
    game.typedKey = 'k';
    fx.frame();
    EXPECT_EQ(game.lives, 0);
    const int frames = framesWhile(STATE_PLAY, 400);
    EXPECT_NEAR(frames, 240, 1);
    EXPECT_EQ(game.state, STATE_HISCORE);
    EXPECT_EQ(game.typedKey, 0);
    EXPECT_EQ(game.fallingBlocks->count, 0);
    ASSERT_FALSE(fx.host.longSleeps.empty());
    EXPECT_EQ(fx.host.longSleeps.back().milliseconds, 5000);
    EXPECT_TRUE(fx.host.longSleeps.back().showingGameOver);  // play has stopped: the world table hears of it
    EXPECT_FALSE(game.showingGameOver);
    const SurfaceHandle picture = game.hudImages->surfaceOf(7);
    EXPECT_EQ(fx.host.longSleeps.back().screen.at(320, 240), fx.colourOf(picture));
}

TEST_P(EnergyAndLives, EndsTheGameWhenThePileFillsRowsOneAndTwo) {
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        game.setCell(column, 1, CELL_LANDED);
        game.setCell(column, 2, CELL_LANDED);
    }
    game.player->velX = 100;  // keeps the steps running
    game.dying = 1;
    game.explosionTime = 0.5;
    game.energy = 0;
    EXPECT_NEAR(framesWhile(STATE_PLAY, 100), 30, 1);  // the explosion ends first
    EXPECT_EQ(game.state, STATE_HISCORE);
    EXPECT_EQ(game.lives, 3);
}

// Only landed blocks fill the pile: blocks still falling through the last open
// column, or the cells that shot blocks left there, do not end the game.
TEST_P(EnergyAndLives, GoesOnWhileAColumnIsOpen) {
    for (int column = 0; column < GRID_COLUMNS - 1; ++column) {
        game.setCell(column, 1, CELL_LANDED);
        game.setCell(column, 2, CELL_LANDED);
    }
    game.player->velX = 100;  // keeps the steps running
    fx.addFallingBlock(BLOCK_PLAIN, 19, 16);
    fx.addFallingBlock(BLOCK_PLAIN, 19, 32);
    fx.frames(5);
    EXPECT_EQ(game.state, STATE_PLAY);
    ASSERT_EQ(game.cellAt(19, 1), CELL_FALLING);
    ASSERT_EQ(game.cellAt(19, 2), CELL_FALLING);

    game.clearPlayfield();  // as if both were shot, leaving their cells behind
    game.setCell(19, 1, CELL_FALLING);
    game.setCell(19, 2, CELL_FALLING);
    fx.frame();
    EXPECT_EQ(game.state, STATE_PLAY);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, EnergyAndLives, ::testing::Values(Build::gdi, Build::ddraw));
