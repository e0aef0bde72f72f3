/*
 * These tests cover the ways a playfield and a ship are made ready: newGame, startLevel and
 * respawn. newGame leaves STATE_NEXT_LEVEL, and the frame step that finds this state starts the
 * level and goes on to STATE_PLAY; startPlaying takes the same path without the slides. Most
 * checks first put other values into the fields, so that a value left alone would show. Waits are
 * judged by the milliseconds the host slept and by the pictures it kept of its long sleeps.
 */
#include "game/Blocks.h"
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

namespace {

class LevelStart : public ::testing::TestWithParam<Build> {};

// The picture expected wherever the playfield is empty; tests compare its middle colour with
// single pixels.
SurfaceHandle background(const Game& game) { return game.backgroundImages->head->surface; }

// A level start and a respawn both put a fresh, blinking ship facing left in the middle.
void expectFreshShip(const Game& game) {
    // velX is not looked at here; the level start test checks it for itself.
    EXPECT_EQ(game.player->posX, 300.0);
    EXPECT_EQ(game.player->posY, 210.0);
    EXPECT_EQ(game.player->velY, 0.0);
    EXPECT_EQ(game.player->facingLeft, 1);
    EXPECT_EQ(game.player->head->surface, game.shipLeftImages->head->surface);
    EXPECT_EQ(game.player->head->blinking, 1);
    EXPECT_EQ(game.player->head->blinkTime, 40.0);
}

}  // namespace

TEST_P(LevelStart, NewGameResetsTheGameAndShowsThePlayfield) {
    PlayFixture fx(GetParam());
    fx.start();
    Game& game = fx.game;
    // Apart from the energy in gdi, each value set here differs from the one expected after
    // newGame, so a reset that is left out fails its own check.
    game.lives = 0;
    game.score = 999;
    game.level = 17;
    game.damageRate = 90;
    game.shotInterval = 20;
    game.maxShots = 7;
    game.acceleration = 3;
    game.speedExtras = 4;
    game.shotSpeedExtras = 5;
    game.maxFallingBlocks = 13;
    game.dying = 1;
    game.explosionTime = 2.0;
    game.ambientBubbles = 2;
    game.energy = 7;
    game.highScores[1].curX = 0;
    // presentCount is a running total, so only the difference belongs to newGame.
    const int presentsBefore = fx.soft().presentCount();

    game.newGame();

    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.level, 0);
    EXPECT_EQ(game.damageRate, 50.0);
    EXPECT_EQ(game.shotInterval, 50);
    EXPECT_EQ(game.maxShots, 1);
    EXPECT_EQ(game.acceleration, 0.5);
    EXPECT_EQ(game.speedExtras + game.shotSpeedExtras, 0);
    EXPECT_EQ(game.maxFallingBlocks, 5);
    EXPECT_EQ(game.dying, 0);
    EXPECT_EQ(game.explosionTime, 0.0);
    EXPECT_EQ(game.ambientBubbles, 0);
    EXPECT_EQ(game.energy, fx.isGdi() ? 7.0 : 100.0);  // gdi leaves it to the level start
    EXPECT_EQ(game.highScores[1].curX, -300);
    EXPECT_EQ(game.state, STATE_NEXT_LEVEL);
    // gdi slides out and in (480 + 481 presents, the last at the origin); ddraw presents once.
    EXPECT_EQ(fx.soft().presentCount() - presentsBefore, fx.isGdi() ? 961 : 1);
    const Image screen = fx.soft().screenImage();
    EXPECT_EQ(screen.at(320, 240), fx.colourOf(background(game)));
    EXPECT_EQ(screen.at(5, 100), fx.colourOf(background(game)));
}

TEST_P(LevelStart, StartsLevelOneWithAnAnnouncementAndTheShipAppearing) {
    PlayFixture fx(GetParam());
    fx.startPlaying();
    Game& game = fx.game;
    EXPECT_EQ(game.state, STATE_PLAY);
    EXPECT_EQ(game.level, 1);
    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.damageRate, 50.0);
    EXPECT_EQ(game.timeMinutes, 1);
    // The clock starts at 1:59, not at 2:00.
    EXPECT_EQ(game.timeSeconds, 59);
    EXPECT_EQ(game.energy, 100.0);
    EXPECT_EQ(game.shotCount, 0);
    EXPECT_EQ(game.shotCooldown, 0.0);
    EXPECT_EQ(game.maxFallingBlocks, 5);
    EXPECT_EQ(game.movedX, 1);
    EXPECT_EQ(game.fallingBlocks->count, 0);
    expectFreshShip(game);
    EXPECT_EQ(game.player->velX, 0.0);
    // The builds keep level time in different ways: gdi counts ticks of the host's timer, ddraw
    // holds the calendar time in levelClock.
    if (fx.isGdi()) {
        EXPECT_TRUE(fx.scripted.levelTimerRunning());
    } else {
        EXPECT_EQ(game.levelClock, fx.scripted.calendarTime());
    }
    // 3000 ms of announcement, then 127 passes of 1 ms.
    EXPECT_EQ(fx.host.slept, 3127);
    // Only sleeps of 100 ms or more are kept, so the 127 short ones of the ship's appearance leave
    // no picture and the announcement is the single entry.
    ASSERT_EQ(fx.host.longSleeps.size(), 1u);
    const Image& announcement = fx.host.longSleeps[0].screen;
    EXPECT_EQ(readText(announcement, 240, 220, 25), "its time for level 1 now!");
    // Level 1 has no second line, so the cell where one would begin shows no glyph.
    EXPECT_EQ(readText(announcement, 225, 240, 1), "#");
    // The ship has appeared where it starts.
    EXPECT_EQ(fx.soft().screenImage().at(324, 226), fx.colourOf(game.shipLeftImages->head->surface));
}

TEST_P(LevelStart, StartLevelEmptiesTheGridAndThePlayfieldPicture) {
    PlayFixture fx(GetParam());
    fx.startPlaying();
    Game& game = fx.game;
    // A cell is 32 pixels wide and 16 high, so column 4, row 26 has its corner at (128, 416),
    // where the block is painted below. The pixel read at the end, (130, 420), lies inside it.
    game.setCell(4, 26, CELL_LANDED);
    game.setCell(7, 0, CELL_FALLING);
    game.surfaces->drawInto(game.playfieldSurface, game.blockImages->head->surface, 128, 416);
    // The two calls are checked as a pair, in the order startPlaying uses; the checks do not tell
    // which of them empties the grid and which repaints the picture.
    game.clearPlayfield();
    game.startLevel();
    for (int column = 0; column < GRID_COLUMNS; ++column)
        for (int row = 0; row < GRID_ROWS; ++row) ASSERT_EQ(game.cellAt(column, row), CELL_EMPTY);
    EXPECT_EQ(fx.soft().pixelOf(game.playfieldSurface, 130, 420), fx.colourOf(background(game)));
}

// One row of the level table. previous is the level number before startLevel raises it; the gained
// values are added to the 3 lives and the damage rate of 50 that each case starts from.
struct LevelCase {
    int previous;
    int level;
    int livesGained;
    const char* time;
    double damageGained;
    int maxFallingBlocks;
    const char* secondLine;  // null: none
    const char* thirdLine;
};

// The rows pick levels where the rules part: 10 and 40 give a life, 25 and 40 raise the damage
// rate, 10 and 25 have a shorter clock, and after 99 comes level 1 again. The expected block
// limits fit 5 plus half the level, rounded down: level 25 gives 5 + 12 = 17.
TEST(LevelTable, GivesEachLevelItsBonusesAndWords) {
    const LevelCase cases[] = {
        {0, 1, 0, "1:59", 0, 5, nullptr, nullptr},
        {5, 6, 0, "1:59", 0, 8, "lets play a little faster, ok?", nullptr},
        {9, 10, 1, "1:40", 0, 10, "lets play a little faster, ok?", "you get a new life !"},
        {24, 25, 0, "1:20", 10, 17, "lets play a little faster, ok?", nullptr},
        {39, 40, 1, "1:59", 5, 25, nullptr, nullptr},
        {99, 1, 0, "1:59", 0, 5, nullptr, nullptr},
    };
    PlayFixture fx(Build::gdi);
    fx.start();
    Game& game = fx.game;
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        // The game is shared by all rows, so these fields are set anew each time; otherwise the
        // life won at level 10 would still count at level 25.
        game.level = c.previous;
        game.lives = 3;
        game.damageRate = 50;
        // An odd number that must come through unchanged: a level start gives no points and takes
        // none.
        game.score = 1234;
        game.clearPlayfield();
        game.startLevel();
        EXPECT_EQ(game.level, c.level);
        EXPECT_EQ(game.lives, 3 + c.livesGained);
        EXPECT_EQ(game.damageRate, 50 + c.damageGained);
        EXPECT_EQ(game.maxFallingBlocks, c.maxFallingBlocks);
        EXPECT_EQ(game.score, 1234);
        // The newest long sleep is this row's announcement. The reference holds only until the
        // next one is added, which may move the vector's contents.
        const Image& screen = fx.host.longSleeps.back().screen;
        EXPECT_EQ(readText(screen, 360, 3, 4), c.time);
        // Where no line is expected, one cell is read and must come back as '#'.
        const std::string second = c.secondLine ? c.secondLine : "#";
        const std::string third = c.thirdLine ? c.thirdLine : "#";
        EXPECT_EQ(readText(screen, 225, 240, static_cast<int>(second.size())), second);
        EXPECT_EQ(readText(screen, 255, 260, static_cast<int>(third.size())), third);
    }
}

TEST_P(LevelStart, RespawnKeepsThePileAndTakesTheExtras) {
    PlayFixture fx(GetParam());
    fx.startPlaying();
    Game& game = fx.game;
    // The block picture doubles as the colour of the pile. It is painted at (96, 416), the corner
    // of column 3, row 26, to match the landed cell set just before.
    const SurfaceHandle ground = game.blockImages->head->surface;
    game.setCell(3, 26, CELL_LANDED);
    game.surfaces->drawInto(game.playfieldSurface, ground, 96, 416);
    // A falling mark with no block behind it: respawn must clear such cells from the grid itself,
    // not only those of blocks in the list.
    game.setCell(5, 0, CELL_FALLING);
    fx.addFallingBlock(1, 8, 100);
    fx.addShot(100, 100, true);
    game.spawnDebris(4, 50, 50);
    game.shotInterval = 20;
    game.maxShots = 4;
    game.acceleration = 2.5;
    game.speedExtras = 3;
    game.shotSpeedExtras = 5;
    game.player->posX = 100;
    game.player->velY = -20;
    game.player->facingLeft = 0;
    game.energy = -3;
    // The level start has already slept 3127 ms, so the respawn's share is taken as a difference.
    const int64_t sleptBefore = fx.host.slept;

    game.respawn();

    EXPECT_EQ(game.cellAt(3, 26), CELL_LANDED);
    EXPECT_EQ(game.cellAt(5, 0), CELL_EMPTY);
    EXPECT_EQ(fx.soft().pixelOf(game.playfieldSurface, 100, 420), fx.colourOf(ground));
    EXPECT_EQ(game.fallingBlocks->count, 0);
    EXPECT_EQ(game.fallingBlocks->head, nullptr);
    EXPECT_EQ(game.shotCount, 0);
    EXPECT_EQ(game.debris->head, nullptr);
    EXPECT_EQ(game.shotInterval, 50);
    EXPECT_EQ(game.maxShots, 1);
    // A respawn gives 1.0, not the 0.5 a new game begins with.
    EXPECT_EQ(game.acceleration, 1.0);
    EXPECT_EQ(game.speedExtras + game.shotSpeedExtras, 0);
    expectFreshShip(game);
    EXPECT_EQ(game.energy, 100.0);
    // Just the 127 passes of the ship appearing: a respawn makes no 3000 ms announcement.
    EXPECT_EQ(fx.host.slept - sleptBefore, 127);
    EXPECT_FALSE(fx.scripted.levelTimerRunning());  // the play step restarts it
}

// This also covers the test further down: googletest pairs tests with their parameters when the
// run starts, so the order in the source does not matter.
INSTANTIATE_TEST_SUITE_P(BothBuilds, LevelStart, ::testing::Values(Build::gdi, Build::ddraw));

// The step that brings the new ship also moves the falling blocks: one that
// comes to rest in it stays landed, painted and in the grid; those still
// falling go, with their cells.
TEST_P(LevelStart, RespawnKeepsABlockThatLandedInTheSameStep) {
    PlayFixture fx(GetParam());
    fx.startPlaying();
    Game& game = fx.game;
    fx.addFallingBlock(BLOCK_PLAIN, 4, 416);  // reaches the floor in this step
    // Height 100 falls in row 100 / 16 = 6, so the fixture marks cell (9, 6), the one that must be
    // empty afterwards.
    fx.addFallingBlock(BLOCK_PLAIN, 9, 100);
    game.player->velX = 100;
    game.dying = 1;  // the explosion is over: this step brings the new ship
    fx.frame();
    // If the respawn had not come in this very frame, the checks below would say nothing about it.
    ASSERT_EQ(game.dying, 0);
    EXPECT_EQ(game.cellAt(4, 26), CELL_LANDED);
    EXPECT_EQ(fx.soft().pixelOf(game.playfieldSurface, 130, 420), fx.colourOf(game.blockImages->head->surface));
    EXPECT_EQ(game.cellAt(9, 6), CELL_EMPTY);
    EXPECT_EQ(game.fallingBlocks->count, 0);
}
