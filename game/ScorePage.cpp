// The high-score page: the ten rows sliding in from both sides of the panel
// and out again, and the name entry of a new row.

#include "game/Game.h"
#include "game/Keys.h"
#include "game/TitlePages.h"

#include <cstdio>

namespace {

constexpr double ROW_ON_PANEL_X = 165;
// Per frame, so the slide follows the frame rate.
constexpr double SLIDE_STEP = 5;
constexpr int LAST_CURSOR = NAME_LENGTH - 1;

void slideToward(double& x, double target) {
    if (x < target)
        x += SLIDE_STEP;
    else if (x > target)
        x -= SLIDE_STEP;
}

void drawRow(Game& game, int row, int mode) {
    HighScoreEntry& entry = game.highScores[row];
    // A name from the file may fill all 26 bytes of its field; the zero bytes
    // after it in the 32-byte name still end it, and the line has room for it.
    char line[80];
    std::snprintf(line, sizeof line, "%02d  %s  %06d  %02d", row + 1, entry.name, entry.score, entry.level);
    slideToward(entry.curX, mode == MODE_SLIDE_IN ? ROW_ON_PANEL_X : entry.homeX);
    game.drawText(line, entry.curX, 210 + 12 * row);
    // The rows pass behind the side borders while off the panel.
    game.surfaces->drawKeyed(game.borderLeftNode->surface, 0, 131);
    game.surfaces->drawKeyed(game.borderRightNode->surface, 556, 131);
}

// One typed character into the new row's name: any the font has a glyph for
// types itself; Backspace blanks the one before the cursor.
void typeKey(Game& game, char key) {
    char* name = game.highScores[game.entryRow - 1].name;
    if (key == KEY_BACKSPACE) {
        if (game.entryCursor > 0) --game.entryCursor;
        name[game.entryCursor] = ' ';
    }
    if (game.glyphs[static_cast<unsigned char>(key)]) {
        name[game.entryCursor] = key;
        // Past the end, further keys keep replacing the last character.
        if (++game.entryCursor > LAST_CURSOR) game.entryCursor = LAST_CURSOR;
    }
}

// Keys count only once the new row has arrived on the panel; Enter ends the
// entry, saves the table and keeps the page up for 14 more seconds.
void takeNameKey(Game& game) {
    if (game.entryRow <= 0 || game.highScores[game.entryRow - 1].curX != ROW_ON_PANEL_X || !game.typedKey) return;
    const char key = game.typedKey;
    if (key == KEY_ENTER) {
        game.confirmEntry();
        game.fadeLevel = 255;
        game.pageTime = 1.0;
    } else {
        typeKey(game, key);
    }
    game.typedKey = 0;
}

}  // namespace

void drawTableHeader(Game& game, const char* title, int titleX) {
    game.drawText(title, titleX, 170);
    game.drawText("pos", 160, 190);
    game.drawText("name", 193, 190);
    game.drawText("score", 382, 190);
    game.drawText("level", 428, 190);
}

void Game::drawScorePage(int mode) {
    if (mode == MODE_SLIDE_IN) {
        refreshScores();
        drawTableHeader(*this, "all time greatest", 250);
    }
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row) drawRow(*this, row, mode);
    takeNameKey(*this);
}
