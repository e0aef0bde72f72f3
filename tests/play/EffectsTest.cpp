/*
 * Tests the bubbles, debris and dust in both builds, by spawning them into the game's lists and
 * calling the update steps directly with a fixed frame time. Where spawning is random, the tests
 * check ranges or overwrite the fields that matter, so that one update has a known result. New
 * entities go to the front of a list, and several checks depend on that order.
 */
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Effects : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        fx.start();
        game.frameSeconds = 1.0f / 60;
    }
    // Collects the nodes in list order, newest first. The pointers are the list's own entities, so
    // tests can change them in place.
    std::vector<Entity*> nodes(const EntityList& list) const {
        std::vector<Entity*> all;
        for (Entity* node = list.head; node; node = node->next) all.push_back(node);
        return all;
    }

    PlayFixture fx{GetParam()};
    Game& game = fx.game;
};

}  // namespace

TEST_P(Effects, BurstsThrowTheirCountOrSevenToTwelve) {
    game.spawnBubbles(1, 100, 200, 30, 0);
    const auto thirty = nodes(*game.bubbles);
    ASSERT_EQ(thirty.size(), 30u);
    // Newest first: bubble i of the burst wobbles round x - i.
    EXPECT_EQ(thirty.front()->originX, 100 - 29);
    // The last node is the first bubble spawned, with i = 0; the thirtieth, at the front, has i =
    // 29.
    EXPECT_EQ(thirty.back()->originX, 100);
    for (const Entity* bubble : thirty) {
        EXPECT_EQ(bubble->kind, 1);
        EXPECT_EQ(bubble->surface, game.effectImages->surfaceOf(1));
        EXPECT_GE(bubble->speed, 45);
        EXPECT_LE(bubble->speed, 119);
        EXPECT_GE(bubble->life, 0.01 - 1e-12);
        EXPECT_LE(bubble->life, 1.91 + 1e-12);
    }
    // A count of 0 asks for a random number of bubbles, so the range is checked over twenty
    // bursts. The last argument of 1 turns kind 1 into kind 3.
    for (int burst = 0; burst < 20; ++burst) {
        game.bubbles->clear();
        game.spawnBubbles(1, 100, 200, 0, 1);
        const auto some = nodes(*game.bubbles);
        EXPECT_GE(some.size(), 7u);
        EXPECT_LE(some.size(), 12u);
        EXPECT_EQ(some.front()->kind, 3);
        EXPECT_EQ(some.front()->surface, game.effectImages->surfaceOf(3));
    }
}

TEST_P(Effects, BubblesRiseWobbleAndAgeAtHalfSpeed) {
    game.spawnBubbles(1, 100, 200, 1, 0);
    Entity& bubble = *game.bubbles->head;
    // At speed 60 and 1/60 second a step is one pixel: y goes from 200 to 199 and x from 109.5 to
    // 110.5, more than 10 from its origin of 100, so the direction flips.
    bubble.speed = 60;
    bubble.life = 1.0;
    bubble.x = 109.5;  // half a pixel short of turning
    game.updateBubbles();
    EXPECT_NEAR(bubble.y, 199, 1e-5);
    EXPECT_NEAR(bubble.x, 110.5, 1e-5);
    EXPECT_EQ(bubble.direction, 1);
    EXPECT_DOUBLE_EQ(bubble.life, 1.0 - 0.5 * game.frameSeconds);

    game.frameSeconds = 0;  // nothing moves or ages; a bubble above row 1 still goes
    game.updateBubbles();
    EXPECT_NEAR(bubble.y, 199, 1e-5);
    EXPECT_NEAR(bubble.life, 1.0 - 0.5 / 60, 1e-7);
    // This one starts at 0.5, above row 1, and is removed though the frame time is zero; the
    // first, at 199, is the one left.
    game.spawnBubbles(1, 100, 0.5, 1, 0);
    game.updateBubbles();
    EXPECT_EQ(nodes(*game.bubbles).size(), 1u);
}

TEST_P(Effects, AmbientBubblesStartOnlyWhenNoneAreRising) {
    int ticks = 0;
    // A group starts at random, so this retries until one appears; the limit keeps a group that
    // never comes from hanging the test.
    while (!game.bubbles->head && ticks < 100000) {
        game.spawnBubbles(0, 0, 0, 0, 0);
        ++ticks;
    }
    const auto group = nodes(*game.bubbles);
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(game.ambientBubbles, static_cast<int>(group.size()));
    for (Entity* bubble : group) {
        EXPECT_EQ(bubble->counter, 1);
        EXPECT_EQ(bubble->life, 30000.0);
        EXPECT_GE(bubble->x, 20);
        EXPECT_LE(bubble->x, 619);
        EXPECT_GE(bubble->y, 441);
        EXPECT_TRUE(bubble->speed == 60 || bubble->speed == 120 || bubble->speed == 180);
        // At speed 120 a frame moves a bubble two pixels, from 2 to 0, so one update takes out the
        // whole group.
        bubble->y = 2;
        bubble->speed = 120;
    }
    for (int i = 0; i < 5000; ++i) game.spawnBubbles(0, 0, 0, 0, 0);
    EXPECT_EQ(nodes(*game.bubbles).size(), group.size());
    game.updateBubbles();  // all rise past row 1
    EXPECT_EQ(game.bubbles->head, nullptr);
    // The counter must fall with the list, as it has to match the number of ambient bubbles.
    EXPECT_EQ(game.ambientBubbles, 0);
}

TEST_P(Effects, DebrisSpreadsByItsFrameAndSpinsRound) {
    game.spawnDebris(30, 100, 200);
    const auto stones = nodes(*game.debris);
    ASSERT_EQ(stones.size(), 30u);
    for (const Entity* stone : stones) {
        // The starting frame also sets the offset: a stone on frame 7 starts at 93, 207.
        EXPECT_EQ(stone->x, 100 - stone->counter);
        EXPECT_EQ(stone->y, 200 + stone->counter);
        EXPECT_EQ(stone->surface, game.stoneFrames[stone->counter]->surface);
        EXPECT_GE(stone->life, 2);
        EXPECT_LE(stone->life, 4);
        EXPECT_EQ(stone->frameInterval, 3.0);
    }
    game.debris->clear();
    game.spawnDebris(2, 100, 200);
    Entity& forward = *game.debris->head;
    Entity& backward = *forward.next;
    // The twenty frames wrap both ways, 19 to 0 and 0 to 19. An update takes 1.0 off the frame
    // time: 2.0 becomes 1.0, while 1.0 runs out and starts again at the interval of 3.0. The
    // forward stone wraps although its time has not run out.
    forward.direction = 0;
    forward.counter = 19;
    forward.frameTime = 2.0;
    backward.direction = 1;
    backward.counter = 0;
    backward.frameTime = 1.0;
    game.updateDebris();
    EXPECT_EQ(forward.counter, 0);
    EXPECT_EQ(forward.frameTime, 1.0);
    EXPECT_EQ(backward.counter, 19);
    EXPECT_EQ(backward.frameTime, 3.0);
}

TEST_P(Effects, DyingDebrisThrowsThreeDustGrains) {
    game.spawnDebris(1, 100, 200);
    Entity& stone = *game.debris->head;
    stone.x = 50;
    stone.speed = 60;
    // Shorter than one frame of 1/60 second, so the next update ends the stone.
    stone.life = 0.001;
    game.updateDebris();
    EXPECT_EQ(game.debris->head, nullptr);
    const auto grains = nodes(*game.dust);
    ASSERT_EQ(grains.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The list is newest first, so counting back from 2 gives the grains in the order they
        // were thrown, at x 50, 54 and 58.
        const Entity& grain = *grains[2 - i];
        EXPECT_EQ(grain.x, 50 + 4.0 * static_cast<double>(i));
        EXPECT_TRUE(grain.speed == 40 || grain.speed == 80 || grain.speed == 120 || grain.speed == 160);
        EXPECT_GE(grain.life, 1);
        EXPECT_LE(grain.life, 4);
    }
    // Even the slowest grain, at speed 40, falls 0.67 pixels in a frame and so passes 480. The
    // second grain has less life left than a frame lasts, which leaves just the third.
    grains[0]->y = 479.9;
    grains[1]->life = 0.01;
    game.updateDust();
    EXPECT_EQ(nodes(*game.dust).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Effects, ::testing::Values(Build::gdi, Build::ddraw));
