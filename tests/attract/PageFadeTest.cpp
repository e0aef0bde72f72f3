// The gdi fade of the credits, symbols and greetings pages, seen on the back
// buffer's pixels; ddraw draws them plainly in both modes.

#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr int BACKGROUND = 100;  // grey the back buffer is filled with
constexpr ColorRef START_TINT = rgb(1, 1, 1);

// (back AND T) OR (picture AND NOT T), channel by channel.
ColorRef mixed(ColorRef picture, int tint) {
    const ColorRef t = rgb(tint, tint, tint);
    const ColorRef back = rgb(BACKGROUND, BACKGROUND, BACKGROUND);
    return (back & t) | (picture & ~t & 0xFFFFFFu);
}

struct FadeCase {
    int mode;
    double fadeBefore;
    double fadeAfter;
    int tint;  // the grey the page is drawn through; -1: not drawn
};

class GdiPageFade : public ::testing::TestWithParam<FadeCase> {};

}  // namespace

// A frame of a quarter second moves the fade by 87.5.
TEST_P(GdiPageFade, StepsTheFadeAndDrawsThroughItsGrey) {
    const FadeCase c = GetParam();
    GameFixture fx(Build::gdi);
    fx.start();
    Game& game = fx.game;
    SoftSurfaceTable& soft = fx.soft();
    game.frameSeconds = 0.25f;
    const ColorRef ink = soft.pixelOf(game.glyphs['q']->surface, 3, 3);
    const SurfaceHandle block = game.blockImages->surfaceOf(1);
    const ColorRef blockColour = soft.pixelOf(block, 5, 5);

    for (void (Game::*page)(int) : {&Game::drawCreditsPage, &Game::drawSymbolsPage}) {
        game.fadeLevel = c.fadeBefore;
        soft.fillBackBuffer(BACKGROUND, BACKGROUND, BACKGROUND);
        soft.setKeyedTint(1, 1, 1);
        (game.*page)(c.mode);
        EXPECT_DOUBLE_EQ(game.fadeLevel, c.fadeAfter);
        EXPECT_EQ(soft.setKeyedTint(0, 0, 0), START_TINT) << "the page gives the tint back";
        const bool symbols = page == &Game::drawSymbolsPage;
        // The first glyph of the page's first line; on the symbols page also the first block.
        const ColorRef textPixel = soft.backBufferPixel(symbols ? 73 : 213, 183);
        if (c.tint < 0) {
            EXPECT_EQ(textPixel, rgb(BACKGROUND, BACKGROUND, BACKGROUND));
            continue;
        }
        EXPECT_EQ(textPixel, mixed(ink, c.tint));
        if (symbols) {
            EXPECT_EQ(soft.backBufferPixel(75, 205), mixed(blockColour, c.tint));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GdiPageFade,
                         ::testing::Values(FadeCase{1, 255, 167.5, 167},  // fading in
                                           FadeCase{1, 50, -37.5, 0},     // the grey is clamped at 0
                                           FadeCase{1, 0, 0, 1},          // faded in: no tint of its own
                                           FadeCase{0, 100, 187.5, 187},  // fading out
                                           FadeCase{0, 200, 287.5, -1},   // faded out: not drawn
                                           FadeCase{0, 255, 255, -1}));   // stays hidden

TEST(DdrawPages, DrawPlainlyInBothModes) {
    GameFixture fx(Build::ddraw);
    fx.start();
    Game& game = fx.game;
    SoftSurfaceTable& soft = fx.soft();
    game.frameSeconds = 0.25f;
    const ColorRef ink = soft.pixelOf(game.glyphs['q']->surface, 3, 3);
    for (int mode : {0, 1}) {
        soft.fillBackBuffer(0, 0, 0);
        game.drawGreetingsPage(mode);
        EXPECT_EQ(soft.backBufferPixel(73, 183), ink);
        EXPECT_EQ(game.fadeLevel, 255);
    }
}
