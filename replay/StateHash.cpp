/*
 * Folds the game's counters, ship, shots, falling blocks and grid into one running FNV-1a hash.
 * The result depends on the order of the values, so adding, removing or moving a line changes the
 * hash of the same state, and it no longer matches checkpoints already on tapes.
 */
#include "replay/StateHash.h"

#include "game/Game.h"
#include "replay/Fnv1a.h"

#include <cstring>

namespace {

class Hash : public Fnv1a {
public:
    // Numbers are widened to 8 bytes first, so a field's own integer type does not alter the hash.
    void number(int64_t n) { bytes(&n, sizeof n); }
    // Takes the exact bits, with no rounding, so even 0.0 and -0.0 count as different.
    void real(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        bytes(&bits, sizeof bits);
    }
};

// Entities count in list order. A null list adds nothing, just like an empty one.
void hashList(Hash& hash, const EntityList* list) {
    if (!list) return;
    for (const Entity* e = list->head; e; e = e->next) {
        hash.number(e->kind);
        hash.number(e->direction);
        hash.number(e->removed);
        hash.number(e->row);
        hash.number(e->column);
        hash.real(e->x);
        hash.real(e->y);
        hash.real(e->speed);
    }
}

}  // namespace

uint64_t hashGameState(const Game& game) {
    Hash hash;
    hash.number(game.state.load());
    hash.number(game.score);
    hash.number(game.lives.load());
    hash.real(game.energy);
    hash.number(game.level);
    hash.number(game.timeMinutes.load());
    hash.number(game.timeSeconds.load());
    hash.number(game.levelClock);
    hash.number(game.random.state());
    hash.number(game.dying);
    hash.real(game.explosionTime.load());
    hash.number(game.shotCount);
    hash.real(game.shotCooldown);
    if (const EntityList* ship = game.player) {
        hash.real(ship->posX);
        hash.real(ship->posY);
        hash.real(ship->velX);
        hash.real(ship->velY);
        hash.number(ship->facingLeft);
        if (ship->head) {
            hash.number(ship->head->blinking);
            hash.real(ship->head->blinkTime);
        }
    }
    hashList(hash, game.shots);
    hashList(hash, game.fallingBlocks);
    hash.bytes(game.grid, sizeof game.grid);
    return hash.value;
}
