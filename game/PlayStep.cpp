// One frame of play, in its fixed order, and the level countdown.
#include "game/Keys.h"
#include "game/PlayParts.h"

namespace {

constexpr double COOLDOWN_DECAY = 75.0;  // shot cooldown units per second
constexpr double EXPLOSION_SECONDS = 4.0;

// A landed block touching the ship; row 0 is not tested.
int touchesLandedBlock(Game& game) {
    const SurfaceHandle ground = groundPicture(game);
    const SurfaceHandle ship = shipNode(game).surface;
    for (int column = 0; column < GRID_COLUMNS; ++column)
        for (int row = 1; row < GRID_ROWS; ++row) {
            if (game.cellAt(column, row) != CELL_LANDED) continue;
            game.surfaces->setPosition(ground, game.columnX[column], game.rowY[row]);
            if (game.surfaces->collide(ground, ship)) return 1;
        }
    return 0;
}

// updateFallingBlocks must come after the ship was drawn: collide uses the
// position where the ship surface was last drawn.
void drainEnergy(Game& game) {
    int hit = game.updateFallingBlocks();
    if (!hit) hit = touchesLandedBlock(game);
    if (hit && !shipNode(game).blinking && game.energy != 0) game.energy -= game.frameSeconds * game.damageRate;
}

// Only landed blocks fill the pile: a block still falling through rows 1 and
// 2, or the cell a shot block left behind, leaves its column open.
bool pileIsFull(const Game& game) {
    for (int column = 0; column < GRID_COLUMNS; ++column)
        if (game.cellAt(column, 1) != CELL_LANDED || game.cellAt(column, 2) != CELL_LANDED) return false;
    return true;
}

void explodeShip(Game& game) {
    game.lives -= 1;
    if (game.isGdi()) game.host.stopLevelTimer();
    const double x = game.player->posX + 20, y = game.player->posY + 20;
    game.spawnBubbles(1, x, y, 30, 0);
    game.spawnDebris(30, x, y);
    game.spawnDust(x, y, 0.1);
    game.spawnDust(x + 2, y - 2, 5.0);
    game.spawnDust(x + 4, y + 4, 3.0);
    game.spawnDust(x - 5, y, 2.0);
    game.explosionTime = EXPLOSION_SECONDS;
    game.dying = 1;
}

// The end of an explosion brings a new ship; no energy left starts one.
void replaceOrExplodeShip(Game& game) {
    if (game.explosionTime <= 0 && game.dying) {
        game.respawn();
        game.explosionTime = 0.0;
        if (game.isGdi()) game.host.startLevelTimer();
        game.dying = 0;
    } else if (game.energy <= 0 && game.explosionTime == 0.0) {
        explodeShip(game);
    }
}

void runClocks(Game& game) {
    if (game.score > game.bestScore) game.bestScore = game.score;
    if (game.shotCooldown > 0) game.shotCooldown -= COOLDOWN_DECAY * game.frameSeconds;
    if (game.explosionTime > 0) game.explosionTime = game.explosionTime - game.frameSeconds;
}

void runEffects(Game& game) {
    game.spawnBubbles(0, 0, 0, 0, 0);  // now and then a few rise on their own
    game.updateBubbles();
    game.updateDebris();
    game.updateDust();
}

// ddraw counts the level time by the calendar second, at most one a step.
void followCalendarSecond(Game& game) {
    const int32_t now = game.host.calendarTime();
    if (now - game.levelClock < 1) return;
    game.levelClock = now;
    game.countdownTick();
}

}  // namespace

void Game::playStep() {
    if (state == STATE_PAUSED) return;
    frameTimer->update();
    frameSeconds = frameTimer->seconds();
    if (isDdraw()) followCalendarSecond(*this);
    if (playKeyHeld(*this, KEY_F8)) pause();

    steerShip(*this);
    slowShip(*this);
    fireShot(*this);
    spawnFallingBlock();
    // Nothing moves: nothing is drawn or presented.
    if (!movedX && !movedY && shotCount == 0 && fallingBlocks->count == 0) return;

    bounceShip(*this);
    drawPicture(playfieldSurface, 0, 0);
    drawShip(*this);
    drainEnergy(*this);
    moveShots(*this);

    // A full pile or the last life gone ends the game, once any explosion is over.
    if ((pileIsFull(*this) || lives == 0) && explosionTime <= 0) {
        gameOver();
        return;
    }
    replaceOrExplodeShip(*this);
    runClocks(*this);
    runEffects(*this);
    drawHud();
    surfaces->present();
    movedX = 0;
    movedY = 0;
}

void Game::takeLevelTimerTicks() {
    for (int ticks = host.levelTimerTicks(); ticks > 0; --ticks) countdownTick();
}

void Game::wait(int milliseconds) {
    host.sleep(milliseconds);
    if (isGdi()) takeLevelTimerTicks();
}

// One second of level time; none counts while paused, during an explosion or
// after the last life.
void Game::countdownTick() {
    if (state == STATE_PAUSED || explosionTime > 0 || lives == 0) return;
    timeSeconds -= 1;
    if (timeMinutes <= 0 && timeSeconds <= 0) {
        state = STATE_NEXT_LEVEL;
        if (isGdi()) host.stopLevelTimer();
    } else if (timeSeconds == -1) {
        timeMinutes -= 1;
        timeSeconds = 59;
    }
}
