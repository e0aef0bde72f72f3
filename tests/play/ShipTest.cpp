/*
 * Checks how held keys, drag and the field's limits change the ship's speed and place, frame by
 * frame, in both builds. Each test gets a fresh game in play with the ship at rest, sets speed or
 * position directly, then steps the game and compares. The expected speeds rest on the
 * acceleration of 0.5 a frame that startPlaying sets.
 */
#include "game/Keys.h"
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

namespace {

class Ship : public ::testing::TestWithParam<Build> {
protected:
    // In play, past the long first frame, the ship at rest mid-field.
    void SetUp() override {
        fx.startPlaying();
        fx.frame();
        fx.placeShip(300, 210);
        fx.game.frameSeconds = 0;
    }
    // Keys stay down over later frames until released through holdKey.
    void hold(std::initializer_list<int> keys) {
        for (int key : keys) fx.scripted.holdKey(key, true);
    }
    double frameSeconds() const { return fx.game.frameSeconds; }
    EntityList& ship() { return *fx.game.player; }

    PlayFixture fx{GetParam()};
};

}  // namespace

TEST_P(Ship, RightWinsOverLeftAndUpOverDown) {
    hold({KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN});
    fx.frame();
    EXPECT_EQ(ship().velX, 0.5);
    EXPECT_EQ(ship().velY, -0.5);
    EXPECT_DOUBLE_EQ(ship().posX, 300 + frameSeconds() * 0.5);
    EXPECT_DOUBLE_EQ(ship().posY, 210 - frameSeconds() * 0.5);
    EXPECT_EQ(ship().facingLeft, 0);
    EXPECT_EQ(ship().head->surface, fx.game.shipRightImages->head->surface);
}

// The limit is tested before adding, so the speed may pass 400 once: -399.8 becomes -400.3, then
// stays there while the key is held.
TEST_P(Ship, AddsAccelerationOnlyBelowTheSpeedLimit) {
    ship().velX = -399.8;
    hold({KEY_LEFT});
    fx.frame();
    EXPECT_DOUBLE_EQ(ship().velX, -400.3);
    fx.frame();
    EXPECT_DOUBLE_EQ(ship().velX, -400.3);
    EXPECT_EQ(ship().facingLeft, 1);
}

struct LimitCase {
    int key;
    double x, y, velX, velY;
    double slowedVelX, slowedVelY;
};

// Past a limit the key does nothing; the ship only slows down, and the bounce
// turns a ship carried beyond the limit back.
TEST_P(Ship, StopsSteeringAtTheLimitsAndBouncesBack) {
    const LimitCase cases[] = {
        {KEY_RIGHT, 590, 210, 2, 0, -1.5, 0},
        {KEY_LEFT, 0, 210, -2, 0, 1.5, 0},
        {KEY_UP, 300, 20, 0, -2, 0, 1.5},
        {KEY_DOWN, 300, 400, 0, 2, 0, -1.5},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.key);
        fx.placeShip(c.x, c.y);
        ship().velX = c.velX;
        ship().velY = c.velY;
        // Facing left beforehand shows that the ignored right key does not turn the ship either.
        ship().facingLeft = 1;
        fx.scripted.holdKey(c.key, true);
        fx.frame();
        // The four cases share one game, so a key left down would steer the next case.
        fx.scripted.holdKey(c.key, false);
        EXPECT_DOUBLE_EQ(ship().velX, c.slowedVelX);
        EXPECT_DOUBLE_EQ(ship().velY, c.slowedVelY);
        EXPECT_NEAR(ship().posX, c.x, 1e-9);
        EXPECT_NEAR(ship().posY, c.y, 1e-9);
        EXPECT_EQ(ship().facingLeft, 1);
    }
}

TEST_P(Ship, SlowsDownWithoutStoppingAtZero) {
    ship().velX = 0.3;
    ship().velY = -0.3;
    fx.frame();
    EXPECT_DOUBLE_EQ(ship().velX, -0.2);
    EXPECT_DOUBLE_EQ(ship().velY, 0.2);
    fx.frame();
    EXPECT_DOUBLE_EQ(ship().velX, 0.3);
}

TEST_P(Ship, TrailsADustPuffOnEveryTenthPixel) {
    ship().posX = 308;
    ship().velX = 10;
    hold({KEY_RIGHT});
    fx.frame();  // at 308.2: no puff
    EXPECT_EQ(fx.game.bubbles->head, nullptr);
    // The speed is now 11, so a frame of 1/60 s adds about 0.18 and carries the ship to 310.17,
    // which truncates to 310.
    ship().posX = 309.99;
    fx.frame();
    ASSERT_EQ(static_cast<int>(ship().posX), 310);
    const Entity* puff = fx.game.bubbles->head;
    ASSERT_NE(puff, nullptr);
    EXPECT_EQ(puff->kind, 3);
    EXPECT_EQ(puff->surface, fx.game.effectImages->surfaceOf(3));
    EXPECT_DOUBLE_EQ(puff->originX, ship().posX);
    EXPECT_EQ(puff->next, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Ship, ::testing::Values(Build::gdi, Build::ddraw));
