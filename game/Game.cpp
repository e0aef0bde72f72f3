/*
 * Brings the game up, runs one frame step at a time and takes everything down again. initialise
 * has createObjects make the surface table, lists, timer and pictures, then fills the tables and
 * opens on the title. From then on frameStep hands each frame to the code for the current state,
 * which may set the state for the next one. release frees what was made, even after a start that
 * failed halfway.
 */
#include "game/Game.h"

#include "game/Cosines.h"

#include <new>

namespace {

constexpr int DISPLAY_WIDTH = 640;
constexpr int DISPLAY_HEIGHT = 480;
constexpr int DISPLAY_BITS = 16;
constexpr int ALREADY_INITIALISED = 99;
constexpr int STEP_FRAME_TIMER = 20;
constexpr int STEP_ASSETS = 21;

}  // namespace

// Only stores its arguments; the factory is not called until initialise. Host and clock are kept
// by reference and must outlive their use here.
Game::Game(Build b, GameHost& h, Clock& c, SurfaceTableFactory factory)
    : build(b), host(h), clock(c), makeSurfaceTable(std::move(factory)) {}

int Game::initialise() {
    if (initialised) return isDdraw() ? ALREADY_INITIALISED : 1;
    const int failedStep = createObjects();
    if (failedStep) return isDdraw() ? failedStep : 0;

    // Needs the images from createObjects: the ship's node starts with the first right-facing
    // picture.
    player->add(shipRightImages->head->surface);
    lightLineX = 640;
    buildTables();
    loadScores();  // a missing or short file gives the default table
    // Even rows wait at the right edge of the 640-pixel screen and odd rows 300 pixels left of it,
    // so neighbours slide in from opposite sides.
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row)
        highScores[row].homeX = highScores[row].curX = row % 2 == 0 ? 640 : -300;
    bestScore = highScores[0].score;
    pageTime = 1.0;
    titlePage = 6;
    fadeLevel = 255;
    titleDrawn = 0;
    state = STATE_TITLE;
    initialised = 1;
    return isDdraw() ? 0 : 1;
}

// Steps 1 to 21 of the start; returns the number of the step that failed, or 0.
int Game::createObjects() {
    surfaces = makeSurfaceTable();
    if (!surfaces) return 1;
    if (!surfaces->openDisplay(host.window(), DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_BITS)) return 2;

    EntityList** lists[] = {
        &player,      &shipLeftImages,   &shipRightImages, &shots,   &shotLeftImages, &shotRightImages, &fallingBlocks,
        &blockImages, &backgroundImages, &hudImages,       &bubbles, &debris,         &effectImages,    &stoneImages,
        &dust,        &glyphImages,      &rasterBars};
    // The 17 lists take steps 3 to 19, just below STEP_FRAME_TIMER; adding a list means raising
    // the two step constants.
    int step = 3;
    for (EntityList** list : lists) {
        *list = new (std::nothrow) EntityList();
        if (!*list) return step;
        ++step;
    }

    frameTimer = new (std::nothrow) FrameTimer(clock);
    if (!frameTimer) return STEP_FRAME_TIMER;
    frameTimer->update();
    rasterStepTime = static_cast<double>(frameTimer->counter());

    if (!loadAssets()) {
        host.showError("Graphics load-error!");
        return STEP_ASSETS;
    }
    return 0;
}

void Game::buildTables() {
    // The last column starts at x 608 and the last row at y 416.
    for (int c = 0; c < GRID_COLUMNS; ++c) columnX[c] = c * 32;
    for (int r = 0; r < GRID_ROWS; ++r) rowY[r] = r * 16;
    // 3.14, not pi: the table does not quite close its period.
    for (int i = 0; i < 256; ++i) cosTable[i] = COSINES[i] * 3.2 * 30;
    // Two bars each of raster, red, yellow and green, the last added first in the list.
    for (int i = 0; i < 8; ++i) {
        // i / 2 gives each picture, 4 to 7, to two bars in turn. The new bar becomes the head, so
        // the phase set next is its own: 0, 6, up to 42.
        if (!rasterBars->add(effectImages->surfaceOf(4 + i / 2))) break;
        rasterBars->head->phase = 6 * i;
    }
}

// Typed characters and the level timer's ticks are taken as each step begins.
void Game::frameStep() {
    takeTypedCharacter();
    if (isGdi()) takeLevelTimerTicks();
    switch (state) {
        case STATE_PLAY: playStep(); break;
        case STATE_TITLE: titleStep(); break;
        case STATE_HISCORE: insertHighScore(); break;
        case STATE_NEXT_LEVEL:
            // Runs before startLevel, which zeroes the block count and the grid but does not empty
            // the lists.
            clearPlayfield();
            startLevel();
            break;
        default: break;
    }
}

void Game::takeTypedCharacter() {
    // A 0 leaves typedKey alone, so an earlier character waits until it is taken.
    if (const char typed = host.nextTypedCharacter()) typedKey = typed;
}

void Game::clearPlayfield() {
    if (isGdi()) host.stopLevelTimer();
    // A block that landed in this step is still listed; its cell stays landed.
    while (Entity* block = fallingBlocks->head) {
        if (cellAt(block->column, block->row) == CELL_FALLING) setCell(block->column, block->row, CELL_EMPTY);
        fallingBlocks->remove(block);
    }
    // Removing a block from the list does not lower the count, and a stale count would make
    // spawnFallingBlock stop too early.
    fallingBlocks->count = 0;
    shots->clear();
    shotCount = 0;
    bubbles->clear();
    debris->clear();
    dust->clear();
    ambientBubbles = 0;
}

void Game::release() {
    EntityList** lists[] = {&player,        &shipLeftImages, &shipRightImages,
                            &shots,         &shotLeftImages, &shotRightImages,
                            &fallingBlocks, &blockImages,    &backgroundImages,
                            &hudImages,     &effectImages,   &bubbles,
                            &debris,        &stoneImages,    &dust,
                            &glyphImages,   &rasterBars};
    for (EntityList** list : lists) {
        // Lists never made are null, which delete accepts; nulling each pointer lets the
        // destructor call release again.
        delete *list;  // the destructor clears it
        *list = nullptr;
    }
    delete frameTimer;
    frameTimer = nullptr;
    if (surfaces) {
        surfaces->releaseAll();
        delete surfaces;
        surfaces = nullptr;
    }
}

void Game::drawPicture(SurfaceHandle surface, int x, int y) {
    if (isGdi())
        surfaces->drawOpaque(surface, x, y);
    else
        surfaces->drawKeyed(surface, x, y);
}

void Game::setCell(int column, int row, signed char value) {
    if (column < 0 || column >= GRID_COLUMNS || row < 0 || row >= GRID_ROWS) return;
    grid[column][row] = value;
}
