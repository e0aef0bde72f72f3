// Putting the playfield into a starting state: a new game, each level's
// start with its bonuses and announcement, and a new ship after a lost life.
#include "game/PlayParts.h"

#include <cstdio>

namespace {

constexpr int LAST_LEVEL = 99;
constexpr int ANNOUNCEMENT_MS = 3000;
constexpr double SHIP_START_X = 300.0;
constexpr double SHIP_START_Y = 210.0;
constexpr double BLINK_TIME = 40.0;
constexpr double FULL_ENERGY = 100.0;

// What a level gives when it starts, besides the usual level time of 1:59.
struct LevelBonus {
    int level;
    int extraLives;
    int minutes;
    int seconds;
    double extraDamage;
};

constexpr LevelBonus LEVEL_BONUSES[] = {
    {10, 1, 1, 40, 0.0},  {20, 1, 1, 59, 10.0}, {25, 0, 1, 20, 10.0},
    {30, 1, 1, 59, 10.0}, {35, 0, 1, 59, 10.0}, {40, 1, 1, 59, 5.0},
};

// The levels at which the blocks fall faster get a word of warning.
constexpr int FASTER_LEVELS[] = {6, 10, 15, 20, 25, 30};

bool isFasterLevel(int level) {
    for (int faster : FASTER_LEVELS)
        if (faster == level) return true;
    return false;
}

void applyLevelBonus(Game& game) {
    for (const LevelBonus& bonus : LEVEL_BONUSES) {
        if (bonus.level != game.level) continue;
        game.lives += bonus.extraLives;
        game.timeMinutes = bonus.minutes;
        game.timeSeconds = bonus.seconds;
        game.damageRate += bonus.extraDamage;
    }
}

void drawAnnouncement(Game& game) {
    char line[40];
    std::snprintf(line, sizeof line, "its time for level %d now!", game.level);
    game.drawText(line, 240, 220);
    if (!isFasterLevel(game.level)) return;
    game.drawText("lets play a little faster, ok?", 225, 240);
    if (game.level % 10 == 0) game.drawText("you get a new life !", 255, 260);
}

// The ship back at its start: facing left, at rest, in the middle.
void placeShip(Game& game) {
    game.player->facingLeft = 1;
    game.player->posX = SHIP_START_X;
    game.player->posY = SHIP_START_Y;
    game.player->velX = 0.0;
    game.player->velY = 0.0;
}

void startBlinking(Game& game) {
    shipNode(game).blinking = 1;
    shipNode(game).blinkTime = BLINK_TIME;
}

void revealShip(Game& game) {
    shipNode(game).surface = game.shipLeftImages->head->surface;
    game.revealSprite(shipNode(game).surface, game.player->posX, game.player->posY);
}

void loseExtras(Game& game) {
    game.shotInterval = 50;
    game.maxShots = 1;
    game.speedExtras = 0;
    game.shotSpeedExtras = 0;
}

void refreshPlayfield(Game& game) {
    game.surfaces->copySurface(game.playfieldSurface, game.backgroundImages->head->surface);
    game.drawPicture(game.playfieldSurface, 0, 0);
}

}  // namespace

void Game::newGame() {
    lives = 3;
    score = 0;
    level = 0;
    damageRate = 50.0;
    loseExtras(*this);
    acceleration = 0.5;
    maxFallingBlocks = 5;
    dying = 0;
    explosionTime = 0.0;
    ambientBubbles = 0;
    if (isDdraw()) energy = FULL_ENERGY;
    // The high-score page slides its rows in afresh after this game.
    for (HighScoreEntry& entry : highScores) entry.curX = entry.homeX;

    hideScreen(*this);
    refreshPlayfield(*this);
    drawHud();
    showScreen(*this);
    state = STATE_NEXT_LEVEL;
}

void Game::startLevel() {
    placeShip(*this);
    fallingBlocks->count = 0;
    for (auto& column : grid)
        for (signed char& cell : column) cell = CELL_EMPTY;
    // Wipes the landed blocks painted during the last level.
    refreshPlayfield(*this);

    timeMinutes = 1;
    timeSeconds = 59;
    level = level >= LAST_LEVEL ? 1 : level + 1;
    applyLevelBonus(*this);

    energy = FULL_ENERGY;
    shotCount = 0;
    shotCooldown = 0.0;
    maxFallingBlocks = level / 2 + 5;
    startBlinking(*this);
    random.seed(static_cast<uint32_t>(host.calendarTime()));

    drawHud();
    drawAnnouncement(*this);
    surfaces->present();
    wait(ANNOUNCEMENT_MS);
    revealShip(*this);

    if (isGdi())
        host.startLevelTimer();
    else
        levelClock = host.calendarTime();
    movedX = 1;  // so that the first play step draws a frame
    state = STATE_PLAY;
}

// Landed blocks below row 0 stay, in the grid and in the playfield picture.
void Game::respawn() {
    clearPlayfield();
    if (isDdraw()) {
        drawPicture(playfieldSurface, 0, 0);
        drawHud();
        surfaces->present();
    }
    loseExtras(*this);
    acceleration = 1.0;
    placeShip(*this);
    for (int column = 0; column < GRID_COLUMNS; ++column) setCell(column, 0, CELL_EMPTY);
    revealShip(*this);
    startBlinking(*this);
    energy = FULL_ENERGY;
}
