// The world-table page: the board's ten best rows laid out as the high-score
// page lays out its table, and under them one line on the last game sent.

#include "game/Game.h"
#include "game/PageFade.h"
#include "game/TitlePages.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr int ROW_X = 165;
constexpr int OUTCOME_Y = 345;
constexpr int GLYPH_WIDTH = 7;
constexpr int PANEL_LEFT = 88;  // clear of the left border
constexpr int PANEL_CENTRE = 320;
constexpr size_t OUTCOME_LENGTH = 66;  // what fits between the side borders

// What the board sent, in letters the font has: upper case made lower, an
// apostrophe left out, anything else the font lacks a space, so a line never
// ends early.
std::string inFont(const Game& game, const std::string& text, size_t length) {
    std::string shown;
    for (const char c : text) {
        if (shown.size() == length) break;
        if (c == '\'') continue;
        const unsigned char lower = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        shown += lower < 128 && game.glyphs[lower] ? static_cast<char>(lower) : ' ';
    }
    return shown;
}

}  // namespace

void Game::drawWorldPage(int mode) {
    drawFaded(*this, mode, [this] {
        drawTableHeader(*this, "world table", 271);
        const size_t rows = std::min<size_t>(worldView.rows.size(), WORLD_TABLE_ROWS);
        for (size_t row = 0; row < rows; ++row) {
            const WorldTableRow& entry = worldView.rows[row];
            char line[96];
            std::snprintf(line, sizeof line, "%02d  %-25s  %06d  %02d", static_cast<int>(row + 1),
                          inFont(*this, entry.name, NAME_LENGTH).c_str(), entry.score, entry.level);
            drawText(line, ROW_X, 210 + 12 * static_cast<int>(row));
        }
        const std::string outcome = inFont(*this, worldView.outcome, OUTCOME_LENGTH);
        const int x = PANEL_CENTRE - GLYPH_WIDTH * static_cast<int>(outcome.size()) / 2;
        drawText(outcome.c_str(), std::max(x, PANEL_LEFT), OUTCOME_Y);
    });
}
