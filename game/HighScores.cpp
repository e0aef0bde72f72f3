// Offering a finished game's score to the all-time table.

#include "game/Game.h"
#include "game/ScoreFile.h"
#include "game/TitlePages.h"

#include <cstring>

namespace {

// A new row's name before it is typed.
void blankName(char (&name)[32]) {
    std::memset(name, 0, sizeof name);
    std::memset(name, ' ', NAME_LENGTH);
}

}  // namespace

// A score must beat a row to take its place: a tie goes below it. The rows
// from there move down one and the last falls off; the new row's name is
// typed on the score page, whose rows all start again from off the panel.
void Game::insertHighScore() {
    entryRow = 0;
    HighScoreEntry entry;
    blankName(entry.name);
    entry.score = score;
    entry.level = level;
    const int row = placeEntry(highScores, entry);
    if (row < HIGH_SCORE_ROWS) {
        entryRow = row + 1;
        entryCursor = 0;
        for (int i = 0; i < HIGH_SCORE_ROWS; ++i) highScores[i].homeX = highScores[i].curX = i % 2 == 0 ? 640 : -300;
    } else {
        host.gameEnds("");
    }
    pageTime = 2.0;
    titlePage = PAGE_SCORES;
    state = STATE_TITLE;
}

// A game over whose score was not yet offered to the table (gdi's game thread
// stops after the frame step that ends the game) is offered first; the name
// entry then ends as Enter would end it, minus the page's reactions.
void Game::saveUnfinishedEntry() {
    if (state == STATE_HISCORE) insertHighScore();
    if (entryRow <= 0) return;
    confirmEntry();
}

// The name is as typed before the save, which may merge other copies' rows in.
void Game::confirmEntry() {
    char name[sizeof highScores[0].name];
    std::memcpy(name, highScores[entryRow - 1].name, sizeof name);
    saveScores();
    entryRow = 0;
    host.gameEnds(name);
}
