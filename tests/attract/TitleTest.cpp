// drawText, the page cycle of the attract sequence and Space to play.

#include "game/Keys.h"
#include "graphics/soft/Bitmap.h"
#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A quarter second is exact in the frame timer's float, so page times add up exactly.
constexpr double QUARTER = 0.25;

SurfaceHandle glyphOf(Game& game, char c) { return game.glyphs[static_cast<unsigned char>(c)]->surface; }

// The test font is one colour; its cells are opaque but for the sheet's outer edge.
ColorRef inkOf(GameFixture& fx) { return fx.soft().pixelOf(glyphOf(fx.game, 'q'), 3, 3); }

// On the panel as presented (ddraw flips its back buffer away).
int inkPixelsOnPanel(GameFixture& fx) {
    const ColorRef ink = inkOf(fx);
    const Image screen = fx.soft().screenImage();
    int count = 0;
    for (int y = 160; y < 370; ++y)
        for (int x = 44; x < 592; ++x) count += screen.at(x, y) == ink;
    return count;
}

class Title : public ::testing::TestWithParam<Build> {};

}  // namespace

TEST_P(Title, DrawTextStopsAtAMissingGlyphAndPastTheRightEdge) {
    GameFixture fx(GetParam());
    fx.start();
    Game& game = fx.game;
    SoftSurfaceTable& soft = fx.soft();
    const ColorRef ink = inkOf(fx);

    soft.fillBackBuffer(0, 0, 0);
    game.drawText("ab#c", 100, 50);
    EXPECT_EQ(soft.backBufferPixel(103, 53), ink);
    EXPECT_EQ(soft.backBufferPixel(110, 53), ink);
    EXPECT_NE(soft.backBufferPixel(117, 53), ink) << "nothing after the #";

    game.drawText("QUARZO", 100, 80);
    EXPECT_NE(soft.backBufferPixel(103, 83), ink) << "upper case has no glyphs";

    game.drawText("zzzz", 630, 100);
    EXPECT_EQ(soft.recordedX(glyphOf(game, 'z')), 637) << "two glyphs, then x passed 640";

    game.drawText("y", -3.7, 120);  // truncated toward zero: drawn at -3
    EXPECT_EQ(soft.backBufferPixel(3, 123), ink);
    EXPECT_NE(soft.backBufferPixel(4, 123), ink);
}

// From start-up: credits from t = 1.0, then symbols from 0, the scores from
// 1.0, greetings from 0 and credits from 0 again. A text page changes on the
// frame whose t is 17.25, not on the one at 17.0; the score page with the
// first row back home after sliding 56 frames in and 56 out.
TEST_P(Title, PagesCycleAtTheirExactBoundaries) {
    GameFixture fx(GetParam(), QUARTER);
    fx.start();
    std::vector<std::pair<int, int>> changes;  // frame, new page
    int page = fx.game.titlePage;
    for (int frame = 1; frame <= 400; ++frame) {
        fx.frame();
        if (fx.game.titlePage != page) changes.emplace_back(frame, page = fx.game.titlePage);
    }
    const std::vector<std::pair<int, int>> expected = {{66, 1}, {135, 2}, {247, 3}, {316, 6}, {385, 1}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(fx.game.state, STATE_TITLE);
}

TEST_P(Title, NothingOnThePanelOnTheFirstFrame) {
    GameFixture fx(GetParam());
    fx.start();
    fx.frame();
    EXPECT_EQ(inkPixelsOnPanel(fx), 0);
    EXPECT_EQ(fx.game.fadeLevel, 255) << "a gdi page steps its fade whenever it is drawn";
    fx.frame();
    // gdi: the text is mixed through the fade's tint (PageFadeTest).
    if (GetParam() == Build::ddraw)
        EXPECT_GT(inkPixelsOnPanel(fx), 0);
    else
        EXPECT_LT(fx.game.fadeLevel, 255);
}

TEST_P(Title, AnUnknownPageDrawsNothingAndKeepsItsTime) {
    GameFixture fx(GetParam());
    fx.start();
    fx.game.titlePage = 4;
    fx.game.pageTime = 5;
    fx.frames(3);
    EXPECT_EQ(fx.game.titlePage, 4);
    EXPECT_EQ(fx.game.pageTime, 5);
    EXPECT_EQ(inkPixelsOnPanel(fx), 0);
}

TEST_P(Title, CreditsWaitForTheScoreRowsToBeHome) {
    GameFixture fx(GetParam(), QUARTER);
    fx.start();
    fx.game.pageTime = 20;
    fx.game.highScores[0].curX = 600;
    fx.frame();
    EXPECT_EQ(fx.game.titlePage, 6);
    fx.game.highScores[0].curX = fx.game.highScores[0].homeX;
    fx.frame();
    EXPECT_EQ(fx.game.titlePage, 1);
}

struct SpaceCase {
    Build build;
    int entryRow;
    bool starts;
};

class SpaceToPlay : public ::testing::TestWithParam<SpaceCase> {};

// Starting a game clears titleDrawn, which every title frame sets again.
TEST_P(SpaceToPlay, StartsAGameOnlyWhenNoNameIsTyped) {
    const SpaceCase c = GetParam();
    GameFixture fx(c.build);
    fx.start();
    fx.frame();
    fx.game.entryRow = c.entryRow;
    fx.host.holdKey(KEY_SPACE, true);
    fx.frame();
    EXPECT_EQ(fx.game.titleDrawn == 0, c.starts);
}

INSTANTIATE_TEST_SUITE_P(Builds, Title, ::testing::Values(Build::gdi, Build::ddraw));
INSTANTIATE_TEST_SUITE_P(Cases, SpaceToPlay,
                         ::testing::Values(SpaceCase{Build::gdi, 0, true}, SpaceCase{Build::gdi, 1, false},
                                           SpaceCase{Build::ddraw, 0, true}, SpaceCase{Build::ddraw, 3, false}));
