/*
 * Each test writes numbers straight into a started game, calls drawHud and checks texts or single
 * pixels of the back buffer. No frame step runs, so the fields keep what the test gave them,
 * except where drawHud itself changes them: it lifts a negative energy to zero and moves the light
 * lines by frameSeconds.
 */
#include "tests/play/PlayFixture.h"

#include <gtest/gtest.h>

namespace {

class Hud : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        fx.start();
        // With no time passing, the light lines stay where they are from one draw to the next.
        game.frameSeconds = 0;
        game.lives = 3;
        game.energy = 100;
    }
    Image draw() {
        game.drawHud();
        return fx.soft().backBufferImage();
    }
    ColorRef colourOfHud(int key) { return fx.colourOf(game.hudImages->surfaceOf(key)); }

    PlayFixture fx{GetParam()};
    Game& game = fx.game;
};

}  // namespace

TEST_P(Hud, ShowsScoreBestScoreAndTime) {
    const struct {
        int score, best, minutes, seconds;
        // A '#' at the end is the cell just past the text, where no glyph may stand: "000042#"
        // fails if a seventh digit appears. 1234567 fills all seven cells and so has none.
        const char *scoreText, *bestText, *timeText;
    } cases[] = {
        {42, 1234567, 1, 5, "000042#", "1234567", "1:05#"},
        {0, 999999, 0, 59, "000000#", "999999#", "0:59#"},
    };
    for (const auto& c : cases) {
        game.score = c.score;
        game.bestScore = c.best;
        game.timeMinutes = c.minutes;
        game.timeSeconds = c.seconds;
        const Image hud = draw();
        EXPECT_EQ(readText(hud, 60, 3, 7), c.scoreText);
        EXPECT_EQ(readText(hud, 190, 3, 7), c.bestText);
        EXPECT_EQ(readText(hud, 360, 3, 5), c.timeText);
    }
}

TEST_P(Hud, DrawsTheEnergyBarAsWideAsTheEnergy) {
    const ColorRef bar = colourOfHud(2), top = colourOfHud(1);
    const struct {
        double energy;
        // The fraction is cut off: 50.7 gives 50 columns, so x 585 still shows the bar and x 586
        // the picture behind it.
        int width;
    } cases[] = {{100, 100}, {50.7, 50}, {-5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.energy);
        game.energy = c.energy;
        const Image hud = draw();
        if (c.width > 0) {
            EXPECT_EQ(hud.at(536 + c.width - 1, 6), bar);
        }
        EXPECT_EQ(hud.at(536 + c.width, 6), top);
        // gdi squeezes the whole bar into 10 rows; ddraw shows 12 rows of it.
        if (c.width > 0) {
            EXPECT_EQ(hud.at(540, 12), fx.isGdi() ? top : bar);
        }
    }
    // The last case left -5 in the field; drawing stored the zero, it did not just draw an empty
    // bar.
    EXPECT_EQ(game.energy, 0.0);
}

TEST_P(Hud, ShowsLivesAndTheLedsOfTheExtras) {
    const ColorRef led = fx.colourOf(game.ledSurface), ship = fx.colourOf(game.shipLeftImages->head->surface);
    const ColorRef bottom = colourOfHud(4);
    // The leds stand 13 pixels apart. Six extras light the one at 5 x 13 = 65 and leave 78 dark;
    // five shot extras light 52 and leave 65 dark.
    game.speedExtras = 6;
    game.shotSpeedExtras = 5;
    game.lives = 5;
    Image hud = draw();
    EXPECT_EQ(hud.at(496 + 65 + 5, 438 + 5), led);
    EXPECT_EQ(hud.at(496 + 78 + 5, 438 + 5), bottom);
    EXPECT_EQ(hud.at(496 + 52 + 5, 458 + 5), led);
    EXPECT_EQ(hud.at(496 + 65 + 5, 458 + 5), bottom);
    EXPECT_EQ(hud.at(344 + 44, 456), ship);  // the fifth ship, from x 344
    game.lives = 4;
    hud = draw();
    EXPECT_EQ(hud.at(344 + 44, 456), bottom);
}

TEST_P(Hud, RunsTheLightLinesAndWrapsThemPastTheLeft) {
    const ColorRef line = colourOfHud(3);
    game.lightLineX = 100;
    game.frameSeconds = 0.5;
    Image hud = draw();
    // Half a second takes 30 pixels, so the speed is 60 a second. The lower line mirrors the upper
    // one, from 576 - 70 = 506.
    EXPECT_EQ(game.lightLineX, 70.0);
    EXPECT_EQ(hud.at(70 + 32, 1), line);
    EXPECT_EQ(hud.at(576 - 70 + 32, 15), line);
    game.lightLineX = -64;
    // One pixel more to the left takes the line from -64 to -65, past the edge, and it starts
    // again at 640.
    game.frameSeconds = 1.0f / 60;
    draw();
    EXPECT_EQ(game.lightLineX, 640.0);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Hud, ::testing::Values(Build::gdi, Build::ddraw));
