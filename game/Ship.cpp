// The ship: steering and slowing are applied per play step, not per second,
// so handling depends on the frame rate; positions move by frameSeconds.
#include "game/Keys.h"
#include "game/PlayParts.h"

namespace {

constexpr double RIGHT_LIMIT = 590.0;
constexpr double LEFT_LIMIT = 0.0;
constexpr double TOP_LIMIT = 20.0;
constexpr double BOTTOM_LIMIT = 400.0;
constexpr double SPEED_LIMIT = 400.0;
constexpr double BLINK_DECAY = 5.0;
constexpr double SHOT_NOSE_RIGHT = 30.0;
constexpr double SHOT_HEIGHT = 20.0;
constexpr double PUFF_LEFT_OFFSET = 45.0;  // behind the ship flying left

// A puff of dust trails the ship on frames where it crosses a multiple of ten pixels.
void trailPuff(Game& game, double x) {
    if (pixel(game.player->posX) % 10 == 0) game.spawnBubbles(1, x, game.player->posY + 20, 1, 1);
}

void moveX(Game& game) { game.player->posX += game.frameSeconds * game.player->velX; }
void moveY(Game& game) { game.player->posY += game.frameSeconds * game.player->velY; }

void steerRight(Game& game) {
    EntityList& ship = *game.player;
    if (ship.posX >= RIGHT_LIMIT) return;
    if (ship.velX < SPEED_LIMIT) ship.velX += game.acceleration;
    moveX(game);
    trailPuff(game, ship.posX);
    shipNode(game).surface = game.shipRightImages->head->surface;
    ship.facingLeft = 0;
    game.movedX = 1;
}

void steerLeft(Game& game) {
    EntityList& ship = *game.player;
    if (ship.posX <= LEFT_LIMIT) return;
    if (ship.velX > -SPEED_LIMIT) ship.velX -= game.acceleration;
    moveX(game);
    shipNode(game).surface = game.shipLeftImages->head->surface;
    trailPuff(game, ship.posX + PUFF_LEFT_OFFSET);
    ship.facingLeft = 1;
    game.movedX = 1;
}

void steerUp(Game& game) {
    EntityList& ship = *game.player;
    if (ship.posY <= TOP_LIMIT) return;
    if (ship.velY > -SPEED_LIMIT) ship.velY -= game.acceleration;
    moveY(game);
    game.movedY = 1;
}

void steerDown(Game& game) {
    EntityList& ship = *game.player;
    if (ship.posY >= BOTTOM_LIMIT) return;
    if (ship.velY < SPEED_LIMIT) ship.velY += game.acceleration;
    moveY(game);
    game.movedY = 1;
}

// One step of slowing toward 0; the speed is not clamped and may swing
// around 0 by less than one acceleration.
bool slowDown(double& velocity, double acceleration) {
    if (velocity < 0)
        velocity += acceleration;
    else if (velocity > 0)
        velocity -= acceleration;
    else
        return false;
    return true;
}

}  // namespace

// gdi: the level timer's ticks that came while the game waited for this key are taken first.
bool playKeyHeld(Game& game, int virtualKey) {
    if (game.isGdi()) game.takeLevelTimerTicks();
    return game.host.keyHeld(virtualKey);
}

// Right wins over Left, Up over Down.
void steerShip(Game& game) {
    if (playKeyHeld(game, KEY_RIGHT))
        steerRight(game);
    else if (playKeyHeld(game, KEY_LEFT))
        steerLeft(game);
    if (playKeyHeld(game, KEY_UP))
        steerUp(game);
    else if (playKeyHeld(game, KEY_DOWN))
        steerDown(game);
}

void slowShip(Game& game) {
    if (!game.movedX && slowDown(game.player->velX, game.acceleration)) {
        moveX(game);
        game.movedX = 1;
    }
    if (!game.movedY && slowDown(game.player->velY, game.acceleration)) {
        moveY(game);
        game.movedY = 1;
    }
}

void fireShot(Game& game) {
    if (!playKeyHeld(game, KEY_SHIFT) || game.shotCount >= game.maxShots || game.shotCooldown > 0 || game.energy <= 0)
        return;
    const EntityList& ship = *game.player;
    EntityList& images = ship.facingLeft ? *game.shotLeftImages : *game.shotRightImages;
    if (!game.shots->add(images.head->surface)) return;  // no shot this step
    Entity& shot = *game.shots->head;
    shot.removed = 0;
    shot.direction = ship.facingLeft;
    shot.x = ship.facingLeft ? ship.posX : ship.posX + SHOT_NOSE_RIGHT;
    shot.y = ship.posY + SHOT_HEIGHT;
    game.shotCooldown = game.shotInterval;
    game.shotCount += 1;
}

// A ship carried past the limits by its speed is turned back, not stopped.
void bounceShip(Game& game) {
    EntityList& ship = *game.player;
    if (ship.posX > RIGHT_LIMIT || ship.posX < LEFT_LIMIT) {
        ship.velX = -ship.velX;
        moveX(game);
    }
    if (ship.posY > BOTTOM_LIMIT || ship.posY < TOP_LIMIT) {
        ship.velY = -ship.velY;
        moveY(game);
    }
}

// A blinking ship shows on even halves of its blink time and cannot be hurt;
// an exploded one (no energy) is not drawn.
void drawShip(Game& game) {
    Entity& node = shipNode(game);
    const int x = pixel(game.player->posX), y = pixel(game.player->posY);
    if (!node.blinking) {
        if (game.energy > 0) game.surfaces->drawKeyed(node.surface, x, y);
        return;
    }
    node.blinkTime -= BLINK_DECAY * game.frameSeconds;
    if (pixel(node.blinkTime) % 2 == 0) game.surfaces->drawKeyed(node.surface, x, y);
    if (node.blinkTime <= 0) node.blinking = 0;
}
