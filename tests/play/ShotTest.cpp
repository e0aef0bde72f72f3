/*
 * Fires shots, or places them by hand, and checks where they fly, what stops them and what a hit
 * gives the player, under both builds. Tests of firing hold Shift and let the frame step create
 * the shots; tests of hits put a block and a shot next to each other, so that one frame brings
 * them together. A shot or block that is hit is first only marked removed and is unlinked in the
 * following frame, so a test can still read it after the hit. At a sixtieth of a second a shot
 * flies about 8.33 pixels a frame, which the starting positions rely on.
 */
#include "game/Blocks.h"
#include "game/Keys.h"
#include "game/PlayParts.h"
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class Shots : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        fx.startPlaying();
        fx.frame();
        fx.placeShip(300, 300);
        game.maxFallingBlocks = 0;  // no new blocks
    }
    // Frames at which a shot went off while Shift was held. A slow block far
    // away keeps the steps running: a step in which nothing moves stops the clocks.
    std::vector<int> firingFrames(int frames) {
        fx.addFallingBlock(BLOCK_PLAIN, 0, 1).speed = 1;
        std::vector<int> fired;
        // Shift stays down after the return, so a second call in the same test starts with it
        // held.
        fx.scripted.holdKey(KEY_SHIFT, true);
        for (int i = 0; i < frames; ++i) {
            const int before = game.shotCount;
            fx.frame();
            if (game.shotCount > before) fired.push_back(i);
        }
        return fired;
    }

    PlayFixture fx{GetParam()};
    // Refers into fx, so it must be declared after it.
    Game& game = fx.game;
};

}  // namespace

TEST_P(Shots, LeaveFromTheNoseOfTheShip) {
    for (const bool facingLeft : {true, false}) {
        SCOPED_TRACE(facingLeft);
        game.clearPlayfield();
        // The shot of the first pass leaves a cooldown of about 48.75, which would hold back the
        // second.
        game.shotCooldown = 0;
        game.player->facingLeft = facingLeft;
        fx.scripted.holdKey(KEY_SHIFT, true);
        fx.frame();
        fx.scripted.holdKey(KEY_SHIFT, false);
        ASSERT_EQ(game.shotCount, 1);
        const Entity& shot = *game.shots->head;
        const double flown = 500.0 * game.frameSeconds;
        // A new shot already flies in the frame that fires it: from 300 to about 291.67 on the
        // left, from 330 to about 338.33 on the right.
        EXPECT_DOUBLE_EQ(shot.x, facingLeft ? 300 - flown : 330 + flown);
        EXPECT_EQ(shot.y, 320);
        EXPECT_EQ(shot.direction, facingLeft ? 1 : 0);
        EXPECT_EQ(shot.surface, (facingLeft ? game.shotLeftImages : game.shotRightImages)->head->surface);
        // The cooldown is set to 50 and runs down in the same frame, by 75 / 60 = 1.25.
        EXPECT_DOUBLE_EQ(game.shotCooldown, 50 - 75.0 * game.frameSeconds);
    }
}

TEST_P(Shots, FollowEachOtherAfterTheCooldown) {
    // In the second run three shots are in the air at once, so a lower limit would hide the effect
    // of the cooldown.
    game.maxShots = 10;
    EXPECT_EQ(firingFrames(81), (std::vector<int>{0, 40, 80}));  // 50 units at 75 a second
    game.clearPlayfield();
    game.shotCooldown = 0;
    game.shotInterval = 14;  // six shot-speed extras
    // 14 / 1.25 is 11.2: after eleven frames 0.25 is left, so the next shot goes off on the
    // twelfth.
    EXPECT_EQ(firingFrames(25), (std::vector<int>{0, 12, 24}));
}

TEST_P(Shots, AreLimitedInFlightAndNeedEnergy) {
    game.maxShots = 2;
    // An interval of 1 is used up within one frame, which leaves the limit alone to stop the third
    // shot. In 20 frames a shot flies about 167 pixels, too few to leave the screen and free a
    // place.
    game.shotInterval = 1;
    EXPECT_EQ(firingFrames(20), (std::vector<int>{0, 1}));
    game.clearPlayfield();
    game.energy = 0;
    game.dying = 1;
    game.explosionTime = 3.0;
    game.player->velX = 10;  // keeps the step drawing
    EXPECT_TRUE(firingFrames(3).empty());
}

TEST_P(Shots, LeaveTheScreenAndStopAtLandedBlocks) {
    fx.addShot(635, 100, false);
    fx.frame();
    // From 635 the shot passes 640 and is unlinked in the same frame, unlike one that hits a
    // block.
    EXPECT_EQ(game.shotCount, 0);
    EXPECT_EQ(game.shots->head, nullptr);

    game.setCell(5, 13, CELL_LANDED);   // x 160..191, y 208..223
    game.setCell(10, 13, CELL_LANDED);  // x 320..351
    fx.addShot(200, 210, true);
    // Its x only reaches 318.3, still in column 9; the nose ahead of it is what touches column 10.
    fx.addShot(310, 210, false);
    fx.frame();
    EXPECT_EQ(game.shots->head->removed, 1);
    EXPECT_EQ(game.shots->head->next->removed, 1);
    fx.frame();
    EXPECT_EQ(game.shotCount, 0);
}

TEST_P(Shots, PassTheRightEdgeOfThePileOutsideTheGrid) {
    for (int row = 0; row < GRID_ROWS; ++row) game.setCell(19, row, CELL_LANDED);
    fx.addShot(621, 100, false);  // its nose reaches x 640: column 20
    fx.frame();
    ASSERT_EQ(game.shotCount, 1);
    // At 629.3 the shot's x lies in the landed column 19, yet it flies on: the nose decides, and a
    // column outside the grid does not count as landed.
    EXPECT_EQ(game.shots->head->removed, 0);
}

struct RewardCase {
    const char* name;
    int kind;
    int points;
    // Runs after the common reset and before the hit, to set up a cap or extras already won.
    std::function<void(Game&)> before;
    std::function<void(const Game&)> expect;
};

TEST_P(Shots, GiveEachBlockKindsExtraAndItsPointsEvenAtTheCap) {
    const RewardCase cases[] = {
        {"plain", BLOCK_PLAIN, 25, [](Game&) {},
         [](const Game& g) {
             EXPECT_EQ(g.maxShots, 1);
             EXPECT_EQ(g.acceleration, 0.5);
         }},
        {"shot", BLOCK_SHOT, 50, [](Game&) {}, [](const Game& g) { EXPECT_EQ(g.maxShots, 2); }},
        {"shot at cap", BLOCK_SHOT, 50, [](Game& g) { g.maxShots = 10; },
         [](const Game& g) { EXPECT_EQ(g.maxShots, 10); }},
        {"speed", BLOCK_SPEED, 50, [](Game&) {},
         [](const Game& g) {
             EXPECT_EQ(g.speedExtras, 1);
             EXPECT_EQ(g.acceleration, 1.0);
         }},
        {"speed at cap", BLOCK_SPEED, 50, [](Game& g) { g.speedExtras = 6; },
         [](const Game& g) {
             EXPECT_EQ(g.speedExtras, 6);
             // The cap goes by speedExtras: acceleration is still at the 0.5 of the reset, and the
             // hit adds nothing to it.
             EXPECT_EQ(g.acceleration, 0.5);
         }},
        {"energy", BLOCK_ENERGY, 50, [](Game& g) { g.energy = 50; }, [](const Game& g) { EXPECT_EQ(g.energy, 75.0); }},
        {"energy capped", BLOCK_ENERGY, 50, [](Game& g) { g.energy = 90; },
         [](const Game& g) { EXPECT_EQ(g.energy, 100.0); }},
        {"shot speed", BLOCK_SHOT_SPEED, 50, [](Game&) {},
         [](const Game& g) {
             EXPECT_EQ(g.shotSpeedExtras, 1);
             // Each extra takes 6 off the interval, so six of them bring 50 down to 14.
             EXPECT_EQ(g.shotInterval, 44);
         }},
        {"shot speed at cap", BLOCK_SHOT_SPEED, 50,
         [](Game& g) {
             g.shotSpeedExtras = 6;
             g.shotInterval = 14;
         },
         [](const Game& g) {
             EXPECT_EQ(g.shotSpeedExtras, 6);
             EXPECT_EQ(g.shotInterval, 14);
         }},
        {"no extras", BLOCK_NO_EXTRAS, 100,
         [](Game& g) {
             // All five values differ from those of a new start, so each one shows whether the
             // block reset it.
             g.shotInterval = 20;
             g.maxShots = 5;
             g.acceleration = 2;
             g.speedExtras = 3;
             g.shotSpeedExtras = 5;
         },
         [](const Game& g) {
             EXPECT_EQ(g.shotInterval, 50);
             EXPECT_EQ(g.maxShots, 1);
             EXPECT_EQ(g.acceleration, 0.5);
             EXPECT_EQ(g.speedExtras + g.shotSpeedExtras, 0);
         }},
    };
    for (const RewardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one game, so everything an earlier block may have changed is put back
        // first.
        game.clearPlayfield();
        game.shotInterval = 50;
        game.maxShots = 1;
        game.acceleration = 0.5;
        game.speedExtras = game.shotSpeedExtras = 0;
        game.energy = 100;
        game.score = 1000;
        c.before(game);
        Entity& block = fx.addFallingBlock(c.kind, 2, 100);  // x 64..95
        block.points = c.points;
        // One frame takes the shot from 100 to about 91.67, inside the block's 64..95.
        fx.addShot(100, 104, true);
        fx.frame();
        EXPECT_EQ(game.score, 1000 + c.points);
        c.expect(game);
        EXPECT_EQ(block.removed, 1);
        EXPECT_EQ(game.shots->head->removed, 1);
    }
}

TEST_P(Shots, ThrowBubblesAndDebrisOnTheSideTheShipFaces) {
    for (const bool facingLeft : {true, false}) {
        SCOPED_TRACE(facingLeft);
        game.clearPlayfield();
        game.player->facingLeft = facingLeft;
        fx.addFallingBlock(BLOCK_PLAIN, 2, 100);
        const Entity& shot = fx.addShot(100, 104, true);
        // The shots alone, so the particles stay where they were thrown.
        game.frameSeconds = 1.0f / 60;
        const double shotX = 100 - 500 * static_cast<double>(game.frameSeconds);
        moveShots(game);
        EXPECT_EQ(shot.removed, 1);
        int stones = 0;
        for (const Entity* stone = game.debris->head; stone; stone = stone->next, ++stones)
            EXPECT_NEAR(stone->x + stone->counter, facingLeft ? shotX - 17 : shotX + 17, 1e-9);
        // The shot flies left in both passes; the side and the number of stones follow the ship's
        // facing alone.
        EXPECT_EQ(stones, facingLeft ? 5 : 6);
        int bubbles = 0;
        for (const Entity* bubble = game.bubbles->head; bubble; bubble = bubble->next, ++bubbles)
            EXPECT_EQ(bubble->y, 104);
        EXPECT_GE(bubbles, 7);
        EXPECT_LE(bubbles, 12);
    }
}

TEST_P(Shots, ScoreTwiceWhenTwoHitOneBlock) {
    // The limit holds back firing only: addShot still places two shots.
    game.maxShots = 1;
    fx.addFallingBlock(BLOCK_SHOT, 2, 100).points = 50;
    fx.addShot(100, 104, true);
    fx.addShot(100, 106, true);
    game.score = 0;
    fx.frame();
    // The first hit marks the block removed, but the second shot still meets it in that frame, so
    // points and extra are both given twice.
    EXPECT_EQ(game.score, 100);
    EXPECT_EQ(game.maxShots, 3);
    fx.frame();  // the shot block is unlinked and leaves its cell marked
    EXPECT_EQ(game.fallingBlocks->count, 0);
    // The block at x 64, y 100 lies in column 64 / 32 = 2 and row 100 / 16 = 6.
    EXPECT_EQ(game.cellAt(2, 6), CELL_FALLING);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Shots, ::testing::Values(Build::gdi, Build::ddraw));
