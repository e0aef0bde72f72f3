#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int VK_SPACE = 0x20;

// Every pixel of every surface, in handle order.
std::vector<ColorRef> allPictures(const SoftSurfaceTable& table) {
    std::vector<ColorRef> pixels;
    for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle) {
        if (!table.exists(handle)) continue;
        for (int y = 0; y < table.heightOf(handle); ++y)
            for (int x = 0; x < table.widthOf(handle); ++x) pixels.push_back(table.pixelOf(handle, x, y));
    }
    return pixels;
}

int landedCells(const Game& game) {
    int count = 0;
    for (int column = 0; column < GRID_COLUMNS; ++column)
        for (int row = 0; row < GRID_ROWS; ++row) count += game.cellAt(column, row) == CELL_LANDED;
    return count;
}

}  // namespace

// quarzo-ddraw loses its surfaces when the player switches away: after the
// restore every picture, the title panel and the playfield with its landed
// blocks are as they were, and a restore refused while the screen is still
// away is tried again on the next frame.
TEST(LostSurfaces, AreRestoredWithThePlayfieldAndItsLandedBlocks) {
    GameFixture fx(Build::ddraw);
    ASSERT_EQ(fx.start(), 0);
    Game& game = fx.game;
    fx.host.holdKey(VK_SPACE, true);
    for (int frame = 0; frame < 600 && game.state != STATE_PLAY; ++frame) fx.frame();
    fx.host.holdKey(VK_SPACE, false);
    ASSERT_EQ(game.state, STATE_PLAY);
    for (int frame = 0; frame < 6000 && landedCells(game) < 3; ++frame) fx.frame();
    ASSERT_GE(landedCells(game), 3);

    SoftSurfaceTable& table = fx.soft();
    const std::vector<ColorRef> before = allPictures(table);
    EXPECT_TRUE(game.restoreLostSurfaces()) << "nothing lost, nothing to do";

    table.loseSurfaces(2);
    ASSERT_NE(allPictures(table), before);
    EXPECT_FALSE(game.restoreLostSurfaces());
    EXPECT_FALSE(game.restoreLostSurfaces());
    EXPECT_TRUE(table.surfacesLost());
    EXPECT_TRUE(game.restoreLostSurfaces());
    EXPECT_FALSE(table.surfacesLost());
    EXPECT_EQ(allPictures(table), before);

    fx.frame();
    EXPECT_EQ(game.state, STATE_PLAY);
}
