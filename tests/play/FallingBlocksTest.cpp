/*
 * Tests how blocks start at the top, fall, and settle on the floor or the pile, in both builds.
 * Blocks come either from the game's random spawning, repeated until one starts, or from the
 * fixture at a chosen column and height. A test then updates with a chosen frame time and checks
 * the block, the grid cells and the pixels of the playfield together, since landing changes all
 * three. Rows are 16 pixels high and columns 32 wide.
 */
#include "game/Blocks.h"
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class FallingBlocks : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        fx.start();
        game.level = 1;
        game.maxFallingBlocks = 5;
        fx.placeShip(300, 210);
        game.surfaces->drawKeyed(game.player->head->surface, 300, 210);
    }
    // Tries to start a block until one starts; null if none did.
    Entity* spawnOne(int attempts = 100000) {
        const int before = game.fallingBlocks->count;
        // A call may start nothing, so the block count tells when one did. The new block is then
        // at the head of the list.
        for (int i = 0; i < attempts && game.fallingBlocks->count == before; ++i) game.spawnFallingBlock();
        return game.fallingBlocks->count > before ? game.fallingBlocks->head : nullptr;
    }
    // Moves the blocks by a known distance: at the level 1 speed of 48, 0.1 seconds is 4.8 pixels.
    void update(double seconds) {
        game.frameSeconds = static_cast<float>(seconds);
        game.updateFallingBlocks();
    }
    void fillColumn(int column, int fromRow) {
        for (int row = fromRow; row < GRID_ROWS; ++row) game.setCell(column, row, CELL_LANDED);
    }
    ColorRef playfieldAt(int x, int y) { return fx.soft().pixelOf(game.playfieldSurface, x, y); }
    // The colour of the first block image, which the tests look for where a block has landed.
    ColorRef ground() { return fx.colourOf(game.blockImages->head->surface); }

    PlayFixture fx{GetParam()};
    Game& game = fx.game;
};

}  // namespace

TEST_P(FallingBlocks, StartInRowZeroWithTheLevelsSpeed) {
    // The levels sit at the edges of the speed bands, so a limit that is off by one shows: level 5
    // still has 64 and level 6 already 96.
    const struct {
        int level;
        double speed;
    } cases[] = {{1, 48},   {2, 48},   {3, 64},   {5, 64},   {6, 96},   {9, 96},   {10, 112}, {14, 112},
                 {15, 128}, {19, 128}, {20, 144}, {24, 144}, {25, 192}, {29, 192}, {30, 208}, {99, 208}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Sixteen blocks start in this test against a limit of five, so the field is cleared
        // before each one.
        game.clearPlayfield();
        game.level = c.level;
        Entity* block = spawnOne();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->speed, c.speed);
        EXPECT_EQ(block->y, 1.0);
        EXPECT_EQ(block->x, 32.0 * block->column);
        EXPECT_EQ(block->row, 0);
        EXPECT_EQ(game.cellAt(block->column, 0), CELL_FALLING);
    }
}

TEST_P(FallingBlocks, ComeInEveryKindWithItsPoints) {
    game.level = 7;
    std::set<int> kinds;
    // Kinds are drawn at random until six different ones have come up, or 3000 blocks have. A kind
    // that is not expected would take one of the six places and fail the comparison below.
    for (int i = 0; i < 3000 && kinds.size() < 6; ++i) {
        game.clearPlayfield();
        Entity* block = spawnOne();
        ASSERT_NE(block, nullptr);
        kinds.insert(block->kind);
        const int points = block->kind == BLOCK_PLAIN ? 31 : block->kind == BLOCK_NO_EXTRAS ? 100 : 50;
        EXPECT_EQ(block->points, points);
        EXPECT_EQ(block->surface, game.blockImages->surfaceOf(block->kind));
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 5, 6, 7}));
}

TEST_P(FallingBlocks, StartOnlyInFreeColumnsAndUpToTheLimit) {
    // Set high so that the occupied cells, not the limit, are what stops new blocks in this half.
    game.maxFallingBlocks = 50;
    // Landed and falling cells alternate, because either must keep a column from being used.
    for (int column = 0; column < GRID_COLUMNS; ++column)
        if (column != 13) game.setCell(column, 0, column % 2 ? CELL_LANDED : CELL_FALLING);
    Entity* block = spawnOne();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->column, 13);
    EXPECT_EQ(spawnOne(20000), nullptr);  // every row-0 cell taken

    game.clearPlayfield();
    for (int column = 0; column < GRID_COLUMNS; ++column) game.setCell(column, 0, CELL_EMPTY);
    // Now the row is free and the limit alone has to stop the third block.
    game.maxFallingBlocks = 2;
    ASSERT_NE(spawnOne(), nullptr);
    ASSERT_NE(spawnOne(), nullptr);
    EXPECT_EQ(spawnOne(20000), nullptr);
}

TEST_P(FallingBlocks, LandOnTheFloorAndOnThePile) {
    // 408 / 16 is 25.5, so this block starts in row 25, one above the floor row 26.
    Entity& onFloor = fx.addFallingBlock(BLOCK_PLAIN, 4, 408);
    fillColumn(6, 26);
    Entity& onPile = fx.addFallingBlock(BLOCK_PLAIN, 6, 392);  // row 24, above the landed row 26
    update(0.1);  // 4.8 pixels: the first reaches y 412.8, the second row 24 still
    EXPECT_EQ(game.cellAt(4, 25), CELL_FALLING);
    EXPECT_EQ(onPile.removed, 0);
    update(0.1);  // y 417.6: past the floor line; 401.6: row 25, resting on row 26
    EXPECT_EQ(onFloor.removed, 1);
    EXPECT_EQ(game.cellAt(4, 25), CELL_EMPTY);
    EXPECT_EQ(game.cellAt(4, 26), CELL_LANDED);
    // Looks five pixels inside the cell, whose top is 26 * 16 = 416, so the landed block must be
    // drawn on the grid and not at the height it had reached.
    EXPECT_EQ(playfieldAt(4 * 32 + 5, 416 + 5), ground());
    EXPECT_EQ(onPile.removed, 1);
    EXPECT_EQ(game.cellAt(6, 24), CELL_EMPTY);
    EXPECT_EQ(game.cellAt(6, 25), CELL_LANDED);
    EXPECT_EQ(playfieldAt(6 * 32 + 5, 400 + 5), ground());
    update(0.1);  // removed blocks are unlinked at the next update
    EXPECT_EQ(game.fallingBlocks->count, 0);
    EXPECT_EQ(game.fallingBlocks->head, nullptr);
}

TEST_P(FallingBlocks, SettleFromBelowAfterALongFrame) {
    fillColumn(4, 10);
    // A cell marked as falling is not free even with no block in it, so the search upwards has to
    // pass row 9 as well.
    game.setCell(4, 9, CELL_FALLING);  // left behind by a shot block
    game.setCell(4, 8, CELL_EMPTY);
    Entity& block = fx.addFallingBlock(BLOCK_PLAIN, 4, 1);
    // Five seconds at speed 48 are 240 pixels, in one step past the top of the pile. Rows 15 to 10
    // are landed and 9 is marked, so the block settles in row 8.
    update(5.0);  // y 241: into the landed row 15
    EXPECT_EQ(block.removed, 1);
    EXPECT_EQ(game.cellAt(4, 0), CELL_EMPTY);
    EXPECT_EQ(game.cellAt(4, 8), CELL_LANDED);
    EXPECT_EQ(playfieldAt(4 * 32 + 5, 8 * 16 + 5), ground());
}

TEST_P(FallingBlocks, VanishOverAFullColumnOrLandInRowZeroOnIt) {
    fillColumn(4, 1);
    Entity& jumping = fx.addFallingBlock(BLOCK_PLAIN, 4, 1);
    // 480 pixels in one step. Row 0 is not offered as a landing place here, so the block goes
    // without leaving a cell or a picture.
    update(10.0);  // past the floor line: no free cell up to row 1
    EXPECT_EQ(jumping.removed, 1);
    EXPECT_EQ(game.cellAt(4, 0), CELL_EMPTY);
    EXPECT_NE(playfieldAt(4 * 32 + 5, 5), ground());

    // Unlinks the removed block before the next one is added to the same column.
    update(0);
    Entity& starting = fx.addFallingBlock(BLOCK_PLAIN, 4, 1);
    // The block moves 0.8 pixels and stays in row 0, right above the landed row 1, so it lands
    // where it is.
    update(1.0 / 60);
    EXPECT_EQ(starting.removed, 1);
    EXPECT_EQ(game.cellAt(4, 0), CELL_LANDED);
    EXPECT_EQ(playfieldAt(4 * 32 + 5, 5), ground());
}

TEST_P(FallingBlocks, LandOnABlockThatLandedJustBelow) {
    Entity& lower = fx.addFallingBlock(BLOCK_PLAIN, 4, 414);
    // 398 / 16 is 24.9, so this block starts in row 24, just above the other in row 25.
    Entity& upper = fx.addFallingBlock(BLOCK_PLAIN, 4, 398);  // row 24, marks it
    update(0.1);  // lower: past the floor line, lands in 26; upper: y 402.8, row 25
    EXPECT_EQ(lower.removed, 1);
    EXPECT_EQ(upper.row, 25);
    // The cell in row 25 is marked as falling by this very block, which must not keep it from
    // landing there.
    update(0.01);  // upper rests in the row it already marked
    EXPECT_EQ(upper.removed, 1);
    EXPECT_EQ(game.cellAt(4, 25), CELL_LANDED);
    EXPECT_EQ(game.cellAt(4, 26), CELL_LANDED);
}

TEST_P(FallingBlocks, ReportTouchingTheShip) {
    fx.addFallingBlock(BLOCK_PLAIN, 0, 100);
    // With no time passing the blocks stay put, so the result depends only on where they were
    // placed.
    game.frameSeconds = 0;
    EXPECT_EQ(game.updateFallingBlocks(), 0);
    fx.addFallingBlock(BLOCK_PLAIN, 10, 200);  // x 320..351, y 200..215: over the ship
    // This one covers x 288..319 and y 220..235, over the ship as well, yet the result stays 1.
    fx.addFallingBlock(BLOCK_SHOT, 9, 220);
    EXPECT_EQ(game.updateFallingBlocks(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, FallingBlocks, ::testing::Values(Build::gdi, Build::ddraw));
