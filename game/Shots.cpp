// Shots in flight: they move, are drawn, destroy the first falling block they
// touch and stop at landed blocks.
#include "game/Blocks.h"
#include "game/PlayParts.h"

namespace {

constexpr double SHOT_SPEED = 500.0;
constexpr double RIGHT_EDGE = 640.0;
constexpr int MAX_SHOTS_ALLOWED = 10;
constexpr int MAX_EXTRAS = 6;
constexpr double FULL_ENERGY = 100.0;
constexpr double ENERGY_REFILL = 25.0;
constexpr int SHOT_INTERVAL_STEP = 6;
constexpr double SPEED_STEP = 0.5;
constexpr double BURST_OFFSET = 17.0;  // the burst sits ahead of the shot, as the ship faces

// The extra a destroyed block gives; its points count even when the extra is at its cap.
void collectBlock(Game& game, const Entity& block) {
    switch (block.kind) {
        case BLOCK_SHOT:
            if (game.maxShots < MAX_SHOTS_ALLOWED) game.maxShots += 1;
            break;
        case BLOCK_SPEED:
            if (game.speedExtras < MAX_EXTRAS) {
                game.speedExtras += 1;
                game.acceleration += SPEED_STEP;
            }
            break;
        case BLOCK_ENERGY:
            game.energy += ENERGY_REFILL;
            if (game.energy > FULL_ENERGY) game.energy = FULL_ENERGY;
            break;
        case BLOCK_SHOT_SPEED:
            if (game.shotSpeedExtras < MAX_EXTRAS) {
                game.shotSpeedExtras += 1;
                game.shotInterval -= SHOT_INTERVAL_STEP;
            }
            break;
        case BLOCK_NO_EXTRAS:
            game.shotInterval = 50;
            game.maxShots = 1;
            game.acceleration = 0.5;
            game.speedExtras = 0;
            game.shotSpeedExtras = 0;
            break;
        default: break;
    }
    game.score += block.points;
}

// The first falling block the shot touches, landed or already hit ones included.
Entity* blockHitBy(Game& game, const Entity& shot) {
    if (game.fallingBlocks->count == 0) return nullptr;
    const SurfaceHandle ground = groundPicture(game);
    for (Entity* block = game.fallingBlocks->head; block; block = block->next) {
        game.surfaces->setPosition(ground, pixel(block->x), pixel(block->y));
        if (game.surfaces->collide(shot.surface, ground)) return block;
    }
    return nullptr;
}

void destroyBlock(Game& game, Entity& shot, Entity& block) {
    collectBlock(game, block);
    // The ship's facing now, not the shot's direction, decides the side.
    const bool facingLeft = game.player->facingLeft;
    const double burstX = facingLeft ? shot.x - BURST_OFFSET : shot.x + BURST_OFFSET;
    game.spawnBubbles(1, burstX, shot.y, 0, 0);
    game.spawnDebris(facingLeft ? 5 : 6, burstX, shot.y);
    shot.removed = 1;
    block.removed = 1;
}

// The cell the shot's nose is in; outside the grid counts as empty.
bool hitsLandedBlock(const Game& game, const Entity& shot) {
    const int nose = shot.direction ? pixel(shot.x) : pixel(shot.x) + 11;
    return game.cellAt(nose / 32, (pixel(shot.y) + 4) / 16) == CELL_LANDED;
}

}  // namespace

void moveShots(Game& game) {
    if (game.shotCount <= 0) return;
    for (Entity* shot = game.shots->head; shot;) {
        Entity* next = shot->next;
        shot->x += shot->direction ? -SHOT_SPEED * game.frameSeconds : SHOT_SPEED * game.frameSeconds;
        if (shot->x > RIGHT_EDGE || shot->x < 0 || shot->removed) {
            game.shots->remove(shot);
            game.shotCount -= 1;
            shot = next;
            continue;
        }
        game.surfaces->drawKeyed(shot->surface, pixel(shot->x), pixel(shot->y));
        if (Entity* block = blockHitBy(game, *shot)) destroyBlock(game, *shot, *block);
        // Removed at its next move.
        if (!shot->removed && hitsLandedBlock(game, *shot)) shot->removed = 1;
        shot = next;
    }
}
