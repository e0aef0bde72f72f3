// The attract sequence: the fixed title frame (pictures, panel, raster bars,
// borders, prompt), the cycle of pages on the panel, and Space to play.

#include "game/Game.h"
#include "game/Keys.h"
#include "game/TitlePages.h"

namespace {

// Seconds on a page: text shows after the first, fades out after the
// fifteenth, and the page changes once the seventeenth has passed.
constexpr double TEXT_FROM = 1;
constexpr double FADE_OUT_FROM = 15;
constexpr double HIDDEN_UNTIL = 30;
constexpr double PAGE_CHANGE_AFTER = 17;

// Raw frame-timer counts between two steps of the raster bars.
constexpr double RASTER_STEP_COUNTS = 33333;
constexpr int RASTER_CENTRE_Y = 260;
constexpr int RASTER_X = 48;

// The one rule the credits, symbols and greetings pages share.
void drawTextPage(Game& game, void (Game::*draw)(int), double t) {
    if (t > TEXT_FROM && t <= FADE_OUT_FROM) (game.*draw)(MODE_SHOW);
    if (t > FADE_OUT_FROM && t < HIDDEN_UNTIL) (game.*draw)(MODE_HIDE);
}

void turnPage(Game& game, int page, double time) {
    game.titlePage = page;
    game.pageTime = time;
    game.fadeLevel = 255;
}

bool firstScoreRowHome(const Game& game) { return game.highScores[0].curX == game.highScores[0].homeX; }

// The world-table page follows the high scores once a board has answered.
bool worldPageReady(Game& game) { return game.worldTable && game.worldTable->view(game.worldView); }

// Draws the current page; false for a page number that has none, whose time
// then stands still.
bool drawTitlePage(Game& game) {
    const double t = game.pageTime;
    switch (game.titlePage) {
        case PAGE_CREDITS:
            drawTextPage(game, &Game::drawCreditsPage, t);
            // Waits for the score rows to be home, so the next visit slides them in from the edges.
            if (t > PAGE_CHANGE_AFTER && firstScoreRowHome(game)) turnPage(game, PAGE_SYMBOLS, 0);
            return true;
        case PAGE_SYMBOLS:
            drawTextPage(game, &Game::drawSymbolsPage, t);
            if (t > PAGE_CHANGE_AFTER) turnPage(game, PAGE_SCORES, 1.0);
            return true;
        case PAGE_SCORES:
            // The table stays on the panel while a name is typed.
            if ((t >= TEXT_FROM && t <= FADE_OUT_FROM) || game.entryRow > 0)
                game.drawScorePage(MODE_SLIDE_IN);
            else if (t > FADE_OUT_FROM)
                game.drawScorePage(MODE_SLIDE_OUT);
            if (firstScoreRowHome(game)) {
                if (worldPageReady(game)) {
                    turnPage(game, PAGE_WORLD, 0);
                } else {
                    game.pageTime = 0;
                    game.titlePage = PAGE_GREETINGS;
                }
            }
            return true;
        case PAGE_WORLD:
            drawTextPage(game, &Game::drawWorldPage, t);
            if (t > PAGE_CHANGE_AFTER) turnPage(game, PAGE_GREETINGS, 0);
            return true;
        case PAGE_GREETINGS:
            drawTextPage(game, &Game::drawGreetingsPage, t);
            if (t > PAGE_CHANGE_AFTER) turnPage(game, PAGE_CREDITS, 0);
            return true;
        default: return false;
    }
}

}  // namespace

void Game::titleStep() {
    frameTimer->update();
    frameSeconds = frameTimer->seconds();
    // The gdi back buffer keeps the title pictures from frame to frame.
    if (isDdraw() || !titleDrawn) drawVersion();
    drawPicture(titlePanelNode->surface, 44, 160);
    drawRasterBars();
    drawBorders();
    if (entryRow)
        drawText("please enter your name", 245, 380);
    else
        drawText("press space to play", 255, 380);
    if (drawTitlePage(*this)) pageTime += frameSeconds;
    surfaces->present();

    // Space types into a name rather than starting a game.
    if (host.keyHeld(KEY_SPACE) && entryRow == 0) startGame();
}

void Game::startGame() {
    host.gameStarts();
    clearPlayfield();
    titleDrawn = 0;
    newGame();
}

void Game::drawVersion() {
    drawPicture(titleTopNode->surface, 0, 0);
    drawPicture(titleBottomNode->surface, 0, 406);
    if (isGdi())
        drawText("version 1.1", 550, 120);
    else
        drawText("dx version 0.9b beta", 500, 120);
    titleDrawn = 1;
}

// The side borders are keyed: the score rows pass behind them.
void Game::drawBorders() {
    surfaces->drawKeyed(borderLeftNode->surface, 0, 131);
    surfaces->drawKeyed(borderRightNode->surface, 556, 131);
    drawPicture(borderTopNode->surface, 80, 131);
    drawPicture(borderBottomNode->surface, 80, 370);
}

// The bars step in raw counter ticks, so their speed follows the counter's rate.
void Game::drawRasterBars() {
    const double now = static_cast<double>(frameTimer->counter());
    const bool step = now - rasterStepTime > RASTER_STEP_COUNTS;
    for (Entity* bar = rasterBars->head; bar; bar = bar->next) {
        if (step) bar->phase -= 1;
        if (bar->phase < 0) bar->phase = 255;
        bar->y = RASTER_CENTRE_Y + cosTable[static_cast<int>(bar->phase)];
        drawPicture(bar->surface, RASTER_X, static_cast<int>(bar->y));
    }
    if (step) rasterStepTime = now;
}
