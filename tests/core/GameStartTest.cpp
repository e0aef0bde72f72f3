/*
 * Checks what starting a game sets up, and how a start fails, for both the gdi and the ddraw
 * build. A test usually makes a GameFixture for its build, calls start(), then reads the Game's
 * fields, the software surface table and the errors the host collected. The builds share their
 * expectations except for return codes, pixel depth and whether clearing the playfield stops the
 * level timer. The last two starting tests go on to call frameStep() and clearPlayfield() on a
 * started game.
 */
#include "tests/support/GameFixture.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The builds report in opposite senses: ddraw gives 0 for success and a step's number for a
// failure, such as 1, 2 or 21, while gdi gives 1 for success and 0 for failure.
int success(Build build) { return build == Build::ddraw ? 0 : 1; }

// The parameter is only the build. The GameFixture is made inside the tests, so that one test can
// make several, each with its own start.
class GameStart : public ::testing::TestWithParam<Build> {};

}  // namespace

TEST_P(GameStart, InitialisesEverything) {
    GameFixture fx(GetParam());
    ASSERT_EQ(fx.start(), success(GetParam()));
    Game& game = fx.game;
    EXPECT_EQ(game.state, STATE_TITLE);
    EXPECT_EQ(game.initialised, 1);
    EXPECT_EQ(game.titlePage, 6);
    EXPECT_EQ(game.pageTime, 1.0);
    EXPECT_EQ(game.fadeLevel, 255);
    EXPECT_EQ(game.lightLineX, 640);
    // The last column and row of the grid: 19 * 32 = 608 and 26 * 16 = 416, so a cell is 32 pixels
    // wide and 16 high.
    EXPECT_EQ(game.columnX[19], 608);
    EXPECT_EQ(game.rowY[26], 416);
    // Angles use 3.14, not a closer pi, and the comparison is tight enough to tell. Entry 0 is
    // cos(0) * 3.2 * 30 = 96; entry 200 is the cosine of 4.90625 radians times 96, about 18.5,
    // where a true pi would give about 18.7.
    EXPECT_DOUBLE_EQ(game.cosTable[0], 96.0);
    EXPECT_DOUBLE_EQ(game.cosTable[200], std::cos(200 * 3.14 / 128) * 3.2 * 30);
    EXPECT_EQ(game.player->head->surface, game.shipRightImages->head->surface);
    EXPECT_EQ(game.ledSurface, game.hudImages->surfaceOf(6));
    EXPECT_EQ(fx.host.errors().size(), 0u);
}

TEST_P(GameStart, LoadsPicturesInTheirOrder) {
    GameFixture fx(GetParam());
    ASSERT_EQ(fx.start(), success(GetParam()));
    Game& game = fx.game;
    SoftSurfaceTable& soft = fx.soft();
    // Handles follow the loading order: ship left 1, ..., block_ground 11, bg 12.
    EXPECT_EQ(game.shipLeftImages->head->surface, 1);
    // Kinds do not follow the loading order: kind 4 has handle 11, while kind 5 was loaded earlier
    // and has handle 8.
    EXPECT_EQ(game.blockImages->surfaceOf(4), 11);
    EXPECT_EQ(game.blockImages->surfaceOf(5), 8);
    EXPECT_EQ(game.backgroundImages->head->surface, 12);
    EXPECT_EQ(game.titlePanelNode->surface, 32);
    EXPECT_EQ(game.playfieldSurface, 33);
    // After the width, one pixel is compared. In 5-6-5, blue 195 keeps its top five bits, 24, and
    // comes back as 198 when the high bits are repeated below; green 3 falls to 0, and red 57
    // survives unchanged.
    EXPECT_EQ(soft.widthOf(game.titlePanelNode->surface), 548);
    // ddraw keeps 5-6-5 pixels: the panel's blue loses its low bits.
    EXPECT_EQ(soft.pixelOf(game.titlePanelNode->surface, 0, 0),
              GetParam() == Build::ddraw ? rgb(57, 0, 198) : rgb(57, 3, 195));
    EXPECT_EQ(game.titleTopNode->kind, 12);
    EXPECT_EQ(game.borderRightNode->kind, 9);
    // The two sheets were released after cutting: 33 surfaces + 20 stones + 60 glyphs.
    EXPECT_EQ(soft.surfaceCount(), 33 + 20 + 60);
    for (int i = 0; i < STONE_FRAMES; ++i) {
        ASSERT_NE(game.stoneFrames[i], nullptr);
        EXPECT_EQ(game.stoneFrames[i]->kind, i);
        EXPECT_EQ(soft.widthOf(game.stoneFrames[i]->surface), 8);
    }
    // Raster bars: green first in the list, phase 42, down to raster with phase 0.
    std::string kinds;
    // Joining the phases into one string checks the number of bars, their order and their spacing
    // together: eight bars, 6 apart, from 7 * 6 = 42 at the head down to 0.
    for (Entity* bar = game.rasterBars->head; bar; bar = bar->next) {
        kinds += std::to_string(static_cast<int>(bar->phase)) + " ";
        EXPECT_NE(bar->surface, 0);
    }
    EXPECT_EQ(kinds, "42 36 30 24 18 12 6 0 ");
    EXPECT_EQ(game.rasterBars->head->surface, game.effectImages->surfaceOf(7));
}

TEST_P(GameStart, HasGlyphsForExactlyTheFontsCharacters) {
    GameFixture fx(GetParam());
    ASSERT_EQ(fx.start(), success(GetParam()));
    // Ten digits, 26 letters and ten signs, the space among them, make the 46 counted below.
    // Capitals have no glyph, and the font sheet is cut into 60 cells, more than the characters
    // use.
    const std::string characters = "0123456789abcdefghijklmnopqrstuvwxyz!?., :/)-+";
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        const bool expected = characters.find(static_cast<char>(c)) != std::string::npos && c != 0;
        EXPECT_EQ(fx.game.glyphs[c] != nullptr, expected) << "character " << c;
        count += fx.game.glyphs[c] != nullptr;
    }
    EXPECT_EQ(count, 46);
    int cells = 0;
    for (Entity* glyph = fx.game.glyphImages->head; glyph; glyph = glyph->next) ++cells;
    EXPECT_EQ(cells, 60);
    // The glyph of 'a' is cell 10: the first row, x = 70.
    EXPECT_EQ(fx.soft().widthOf(fx.game.glyphs['a']->surface), 7);
    EXPECT_EQ(fx.soft().heightOf(fx.game.glyphs['+']->surface), 11);
}

TEST_P(GameStart, SecondInitialiseChangesNothing) {
    GameFixture fx(GetParam());
    ASSERT_EQ(fx.start(), success(GetParam()));
    const int surfaces = fx.soft().surfaceCount();
    // ddraw answers 99 to a repeated call, which is neither its success nor one of its loading
    // failures. The unchanged surface count shows that no picture was loaded twice.
    EXPECT_EQ(fx.game.initialise(), GetParam() == Build::ddraw ? 99 : 1);
    EXPECT_EQ(fx.soft().surfaceCount(), surfaces);
}

TEST_P(GameStart, DefaultsTheTableWithoutAScoreFile) {
    GameFixture fx(GetParam());
    ASSERT_EQ(fx.start(), success(GetParam()));
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row) {
        const HighScoreEntry& entry = fx.game.highScores[row];
        EXPECT_EQ(entry.score, 0);
        EXPECT_EQ(entry.level, 0);
        EXPECT_STREQ(entry.name, "........the kites........");
        EXPECT_EQ(entry.homeX, row % 2 == 0 ? 640 : -300);
        EXPECT_EQ(entry.curX, entry.homeX);
    }
    EXPECT_EQ(fx.game.bestScore, 0);
}

TEST_P(GameStart, AMissingOrDamagedPictureFailsTheStart) {
    // Every picture is needed, the font (loaded last) included.
    for (const char* name : {"player_left", "bg", "gameover", "title_bottom", "anim_stones", "font"}) {
        for (bool damaged : {false, true}) {
            GameFixture fx(GetParam());
            // The picture is spoilt between building the fixture and start(), which reads it. A
            // cut to 60 bytes leaves a file that still opens but has lost nearly all its pixels, a
            // different failure from a file that is gone.
            const fs::path file = fs::path("gfx") / (std::string(name) + ".bmp");
            if (damaged)
                fs::resize_file(file, 60);
            else
                fs::remove(file);
            EXPECT_EQ(fx.start(), GetParam() == Build::ddraw ? 21 : 0) << name;
            ASSERT_EQ(fx.host.errors().size(), 1u) << name;
            EXPECT_EQ(fx.host.errors()[0], "Graphics load-error!");
            EXPECT_EQ(fx.game.initialised, 0);
            // release() must also cope with a start that stopped partway, when only some pictures
            // were loaded, and leave the pointers null.
            fx.game.release();
            EXPECT_EQ(fx.game.surfaces, nullptr);
            EXPECT_EQ(fx.game.player, nullptr);
        }
    }
}

TEST_P(GameStart, FailsWithTheStepThatFailed) {
    FakeClock clock;
    ScriptedHost host(clock, 1.0 / 60);
    // A factory that returns no surface table fails the very first step, so ddraw reports 1.
    Game noTable(GetParam(), host, clock, [] { return nullptr; });
    EXPECT_EQ(noTable.initialise(), GetParam() == Build::ddraw ? 1 : 0);
    // A display that cannot be opened is step 2.
    struct ClosedTable : SoftSurfaceTable {
        // The base is built for gdi in both runs; the code that initialise() returns follows the
        // Game's own build instead.
        ClosedTable() : SoftSurfaceTable(Build::gdi) {}
        int openDisplay(void*, int, int, int) override { return 0; }
    };
    Game closed(GetParam(), host, clock, [] { return new ClosedTable(); });
    EXPECT_EQ(closed.initialise(), GetParam() == Build::ddraw ? 2 : 0);
    closed.release();
    noTable.release();
}

TEST_P(GameStart, FrameStepIgnoresUnknownStates) {
    GameFixture fx(GetParam());
    ASSERT_EQ(fx.start(), success(GetParam()));
    for (int state : {STATE_PAUSED, 0, 6, -1}) {
        fx.game.state = state;
        // The count is taken anew for each state, so pictures presented earlier do not matter: an
        // unknown state must neither draw nor change.
        const int presents = fx.soft().presentCount();
        fx.game.frameStep();
        EXPECT_EQ(fx.game.state, state);
        EXPECT_EQ(fx.soft().presentCount(), presents);
    }
}

TEST_P(GameStart, ClearPlayfieldKeepsLandedBlocks) {
    GameFixture fx(GetParam());
    ASSERT_EQ(fx.start(), success(GetParam()));
    Game& game = fx.game;
    // Clearing a field with no blocks on it must work too, and must not take the count below zero.
    game.clearPlayfield();
    EXPECT_EQ(game.fallingBlocks->count, 0);

    game.setCell(3, 26, CELL_LANDED);
    for (int i = 0; i < 2; ++i) {
        // The new block is reached through head, so this relies on add() putting it at the front.
        // The two blocks get cells (5, 4) and (6, 4), which clearing must empty, while the landed
        // cell (3, 26) stays.
        game.fallingBlocks->add(1);
        game.fallingBlocks->head->column = 5 + i;
        game.fallingBlocks->head->row = 4;
        game.setCell(5 + i, 4, CELL_FALLING);
    }
    // The counters are set by hand so that they are certainly not zero beforehand, and the zeros
    // checked later come from clearPlayfield().
    game.fallingBlocks->count = 2;
    game.shots->add(3);
    game.shotCount = 1;
    game.bubbles->add(1);
    game.debris->add(1);
    game.dust->add(1);
    game.ambientBubbles = 4;
    // The timer has to be running first, or the builds' difference at the end would not show.
    fx.host.startLevelTimer();
    game.clearPlayfield();
    EXPECT_EQ(game.fallingBlocks->head, nullptr);
    EXPECT_EQ(game.fallingBlocks->count, 0);
    EXPECT_EQ(game.cellAt(5, 4), CELL_EMPTY);
    EXPECT_EQ(game.cellAt(6, 4), CELL_EMPTY);
    EXPECT_EQ(game.cellAt(3, 26), CELL_LANDED);
    EXPECT_EQ(game.shots->head, nullptr);
    EXPECT_EQ(game.shotCount, 0);
    EXPECT_EQ(game.bubbles->head, nullptr);
    EXPECT_EQ(game.debris->head, nullptr);
    EXPECT_EQ(game.dust->head, nullptr);
    EXPECT_EQ(game.ambientBubbles, 0);
    EXPECT_EQ(fx.host.levelTimerRunning(), GetParam() == Build::ddraw) << "gdi stops the level timer";
}

TEST(GameGrid, TreatsCellsOutsideAsEmpty) {
    // No start() is needed: the grid can be used as soon as the Game exists.
    GameFixture fx(Build::gdi);
    Game& game = fx.game;
    // The grid has columns 0 to 19 and rows 0 to 26, so these three writes each miss it by one and
    // must be dropped. Cell (19, 26), the last inside, does keep its value.
    game.setCell(20, 0, CELL_LANDED);
    game.setCell(-1, 3, CELL_LANDED);
    game.setCell(0, 27, CELL_LANDED);
    EXPECT_EQ(game.cellAt(20, 0), CELL_EMPTY);
    EXPECT_EQ(game.cellAt(0, -1), CELL_EMPTY);
    game.setCell(19, 26, CELL_FALLING);
    EXPECT_EQ(game.cellAt(19, 26), CELL_FALLING);
}

// The name generator labels the runs gdi and ddraw in the test output, in place of GoogleTest's
// default indices.
INSTANTIATE_TEST_SUITE_P(BothBuilds, GameStart, ::testing::Values(Build::gdi, Build::ddraw),
                         [](const auto& info) { return info.param == Build::gdi ? "gdi" : "ddraw"; });
