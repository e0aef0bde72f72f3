// What the browser tests read of the running game, as one line of JSON: the
// state, the numbers on the HUD, the high-score table's first row and all its
// names, what a play step costs in the browser, the keys the page's input
// holds, and where the ship is and which columns have a block on the floor
// (for a test player who flies into the pile); and a game ended at once with
// a given score, for tests of what follows a game.

#include "shell/web/TestProbe.h"

#include "game/Game.h"
#include "shell/web/BrowserYield.h"
#include "shell/web/PageInput.h"

#include <emscripten.h>

#include <cstdio>
#include <cstring>

namespace {

Game* probedGame = nullptr;
long playSteps = 0;
double playStepMilliseconds = 0;

// The codes of the held keys, comma-separated.
const char* heldKeyList() {
    static char list[128];
    size_t length = 0;
    list[0] = '\0';
    for (int key = 1; key < 256 && length < sizeof list - 8; ++key)
        if (keyHeldByAny(key)) length += std::snprintf(list + length, sizeof list - length, length ? ",%d" : "%d", key);
    return list;
}

// The columns with a landed block in the bottom row, comma-separated.
const char* floorBlockList(const Game& game) {
    static char list[GRID_COLUMNS * 4];
    size_t length = 0;
    list[0] = '\0';
    for (int column = 0; column < GRID_COLUMNS; ++column)
        if (game.cellAt(column, GRID_ROWS - 1) == CELL_LANDED)
            length += std::snprintf(list + length, sizeof list - length, length ? ",%d" : "%d", column);
    return list;
}

}  // namespace

void probeGame(Game& game) { probedGame = &game; }

void runFrameStep(Game& game) {
    const bool playing = game.state == STATE_PLAY;
    const long waitsBefore = browserWaits();
    const double start = emscripten_get_now();
    game.frameStep();
    if (!playing || game.state != STATE_PLAY || browserWaits() != waitsBefore) return;
    playSteps += 1;
    playStepMilliseconds += emscripten_get_now() - start;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* quarzoProbe() {
    static char text[2048];
    if (!probedGame) return "{}";
    const Game& game = *probedGame;
    const EntityList none;
    const EntityList& ship = game.player ? *game.player : none;  // made by initialise(), which may still run
    std::snprintf(text, sizeof text,
                  "{\"state\":%d,\"titlePage\":%d,\"level\":%d,\"score\":%d,\"lives\":%d,\"entryRow\":%d,"
                  "\"firstName\":\"%s\",\"firstScore\":%d,\"playSteps\":%ld,\"playStepMs\":%.4f,"
                  "\"held\":[%s],\"ship\":[%.1f,%.1f,%.1f,%.1f],\"floorBlocks\":[%s],\"names\":[",
                  game.state.load(), game.titlePage, game.level, game.score, game.lives.load(), game.entryRow,
                  game.highScores[0].name, game.highScores[0].score, playSteps,
                  playSteps ? playStepMilliseconds / playSteps : 0.0, heldKeyList(), ship.posX, ship.posY, ship.velX,
                  ship.velY, floorBlockList(game));
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row) {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "%s\"%s\"", row ? "," : "", game.highScores[row].name);
    }
    std::strncat(text, "]}", sizeof text - std::strlen(text) - 1);
    return text;
}

// The next frame offers the score to the table, as after a game over.
extern "C" EMSCRIPTEN_KEEPALIVE void quarzoTestEndGame(int score) {
    if (!probedGame || probedGame->state != STATE_TITLE) return;
    probedGame->score = score;
    probedGame->level = 1;
    probedGame->state = STATE_HISCORE;
}
