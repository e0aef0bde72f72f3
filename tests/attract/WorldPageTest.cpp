// The world-table page: where it joins the attract sequence (only once a
// board has answered; without one the sequence is the same frame for frame)
// and what it draws.

#include "game/TitlePages.h"
#include "graphics/soft/Bitmap.h"
#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double QUARTER = 0.25;

class FakeWorldTable : public WorldTable {
public:
    bool view(WorldTableView& out) override {
        ++asked;
        if (answered) out = shown;
        return answered;
    }
    bool answered = false;
    WorldTableView shown;
    int asked = 0;
};

struct Step {
    int page;
    double time;
    bool operator==(const Step& other) const { return page == other.page && time == other.time; }
};

// Every frame's page and page time for the first 450 quarter-second frames.
std::vector<Step> attractSequence(Build build, WorldTable* table) {
    GameFixture fx(build, QUARTER);
    fx.game.worldTable = table;
    fx.start();
    std::vector<Step> steps;
    for (int frame = 0; frame < 450; ++frame) {
        fx.frame();
        steps.push_back({fx.game.titlePage, fx.game.pageTime});
    }
    return steps;
}

std::vector<std::pair<int, int>> pageChanges(const std::vector<Step>& steps) {
    std::vector<std::pair<int, int>> changes;
    for (size_t frame = 1; frame < steps.size(); ++frame)
        if (steps[frame].page != steps[frame - 1].page) changes.emplace_back(frame + 1, steps[frame].page);
    return changes;
}

class WorldPageCycle : public ::testing::TestWithParam<Build> {};

}  // namespace

TEST_P(WorldPageCycle, WithoutAnAnswerTheSequenceIsTheSameFrameForFrame) {
    FakeWorldTable silent;
    const std::vector<Step> without = attractSequence(GetParam(), nullptr);
    EXPECT_TRUE(attractSequence(GetParam(), &silent) == without);
    EXPECT_EQ(silent.asked, 1) << "asked once, as the high-score page ended";
    const std::vector<std::pair<int, int>> expected = {{66, 1}, {135, 2}, {247, 3}, {316, 6}, {385, 1}};
    EXPECT_EQ(pageChanges(without), expected);
}

// The page comes between the high scores and the greetings and lasts as
// long as a text page; the rest of the cycle is as before.
TEST_P(WorldPageCycle, OnceABoardHasAnsweredItsPageFollowsTheHighScores) {
    FakeWorldTable board;
    board.answered = true;
    const std::vector<std::pair<int, int>> expected = {{66, 1}, {135, 2}, {247, PAGE_WORLD}, {316, 3}, {385, 6}};
    EXPECT_EQ(pageChanges(attractSequence(GetParam(), &board)), expected);
}

INSTANTIATE_TEST_SUITE_P(Builds, WorldPageCycle, ::testing::Values(Build::gdi, Build::ddraw));

namespace {

// Each glyph a colour of its own, so pictures of text tell the letters apart.
void colourGlyphs(GameFixture& fx) {
    for (int code = 0; code < 128; ++code)
        if (fx.game.glyphs[code])
            fx.soft().fillSurface(fx.game.glyphs[code]->surface, (code & 31) * 8, (code >> 5) * 64, 0);
}

// The first pixel where two pictures differ, for the failure's message.
std::string firstDifference(const Image& a, const Image& b) {
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) return "differs at " + std::to_string(x) + "," + std::to_string(y);
    return "same";
}

void drawHeader(Game& game) {
    game.drawText("world table", 271, 170);
    game.drawText("pos", 160, 190);
    game.drawText("name", 193, 190);
    game.drawText("score", 382, 190);
    game.drawText("level", 428, 190);
}

Image drawn(GameFixture& fx, const std::function<void()>& draw) {
    fx.soft().fillBackBuffer(0, 0, 0);
    draw();
    return fx.soft().backBufferImage();
}

}  // namespace

// Rows as the high-score page writes its own, ten at most, in letters the
// font has; the outcome centred under them.
TEST(WorldPage, DrawsTheBestTenRowsAndTheOutcomeInTheFont) {
    GameFixture fx(Build::ddraw);
    fx.start();
    colourGlyphs(fx);
    Game& game = fx.game;
    for (int i = 0; i < 12; ++i) game.worldView.rows.push_back({0, "pilot" + std::to_string(i), 1000 - i, 3});
    game.worldView.rows[0] = {0, "Kite#1 (the_best) with a name far too long", 98765, 12};
    game.worldView.outcome = "Refused: the board's \"reason\"";
    const Image page = drawn(fx, [&] { game.drawWorldPage(MODE_SHOW); });

    const Image expected = drawn(fx, [&] {
        drawHeader(game);
        game.drawText("01  kite 1  the best) with a   098765  12", 165, 210);
        for (int i = 1; i < 10; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%02d  pilot%-20d  %06d  03", i + 1, i, 1000 - i);
            game.drawText(line, 165, 210 + 12 * i);
        }
        const std::string outcome = "refused: the boards  reason ";
        game.drawText(outcome.c_str(), 320 - 7 * static_cast<int>(outcome.size()) / 2, 345);
    });
    EXPECT_EQ(firstDifference(page, expected), "same");
}

TEST(WorldPage, ALongOutcomeStaysBetweenTheBorders) {
    GameFixture fx(Build::ddraw);
    fx.start();
    colourGlyphs(fx);
    fx.game.worldView.outcome = std::string(200, 'x');
    const Image page = drawn(fx, [&] { fx.game.drawWorldPage(MODE_SHOW); });
    const Image expected = drawn(fx, [&] {
        drawHeader(fx.game);
        fx.game.drawText(std::string(66, 'x').c_str(), 320 - 7 * 66 / 2, 345);
    });
    EXPECT_EQ(firstDifference(page, expected), "same");
}
