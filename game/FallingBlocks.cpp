// Blocks start in row 0 of a free column, fall, and land on the floor or the
// pile, where they are painted into the playfield picture for the level.
#include "game/Blocks.h"
#include "game/PlayParts.h"

#include <iterator>

namespace {

constexpr double START_Y = 1.0;
constexpr double FLOOR_Y = 416.0;  // the top of the bottom row
constexpr int CELL_WIDTH = 32;
constexpr int CELL_HEIGHT = 16;
constexpr int BOTTOM_ROW = GRID_ROWS - 1;

// Falling speed in pixels per second, from the first level of each band.
struct SpeedBand {
    int fromLevel;
    double speed;
};
constexpr SpeedBand SPEED_BANDS[] = {{30, 208}, {25, 192}, {20, 144}, {15, 128}, {10, 112}, {6, 96}, {3, 64}, {1, 48}};

double fallingSpeed(int level) {
    for (const SpeedBand& band : SPEED_BANDS)
        if (level >= band.fromLevel) return band.speed;
    return SPEED_BANDS[std::size(SPEED_BANDS) - 1].speed;
}

// One in a hundred each for the five extras, the rest plain.
int pickKind(Game& game) {
    switch (game.random.next() % 100) {
        case 10: return BLOCK_SHOT;
        case 20: return BLOCK_SPEED;
        case 30: return BLOCK_ENERGY;
        case 40: return BLOCK_SHOT_SPEED;
        case 50: return BLOCK_NO_EXTRAS;
        default: return BLOCK_PLAIN;
    }
}

int pointsOf(int kind, int level) {
    if (kind == BLOCK_PLAIN) return level + 24;
    return kind == BLOCK_NO_EXTRAS ? 100 : 50;
}

bool topRowFull(const Game& game) {
    for (int column = 0; column < GRID_COLUMNS; ++column)
        if (game.cellAt(column, 0) <= 0) return false;
    return true;
}

void paintLanded(Game& game, int column, int row) {
    game.surfaces->drawInto(game.playfieldSurface, groundPicture(game), CELL_WIDTH * column, CELL_HEIGHT * row);
}

// A block that jumped into the floor or the pile within one frame settles in
// the first free cell going up from the bottom, never above row 1; with none
// free it vanishes unpainted.
void settleFromBelow(Game& game, Entity& block) {
    game.setCell(block.column, block.row, CELL_EMPTY);
    int row = BOTTOM_ROW;
    while (game.cellAt(block.column, row) > 0 && row > 1) --row;
    if (game.cellAt(block.column, row) == CELL_EMPTY) {
        paintLanded(game, block.column, row);
        game.setCell(block.column, row, CELL_LANDED);
    }
    block.removed = 1;
}

// Emptying the old cell first records a block that rests in the row it
// already marked as landed there.
void restOn(Game& game, Entity& block, int row) {
    paintLanded(game, block.column, row);
    game.setCell(block.column, block.row, CELL_EMPTY);
    game.setCell(block.column, row, CELL_LANDED);
    block.row = row;
    block.removed = 1;
}

void fallInto(Game& game, Entity& block, int row) {
    game.setCell(block.column, block.row, CELL_EMPTY);
    game.setCell(block.column, row, CELL_FALLING);
    block.row = row;
}

void moveBlock(Game& game, Entity& block) {
    block.y += game.frameSeconds * block.speed;
    const int row = pixel(block.y) / CELL_HEIGHT;
    if (block.y > FLOOR_Y || game.cellAt(block.column, row) == CELL_LANDED)
        settleFromBelow(game, block);
    else if (row == BOTTOM_ROW || game.cellAt(block.column, row + 1) == CELL_LANDED)
        restOn(game, block, row);
    else
        fallInto(game, block, row);
}

}  // namespace

// The chance of a new block is level in 400 per play step, not per second.
void Game::spawnFallingBlock() {
    if (fallingBlocks->count == maxFallingBlocks) return;
    if (random.next() % 400 / level != 1) return;
    if (topRowFull(*this)) return;
    int column = random.next() % GRID_COLUMNS;
    while (cellAt(column, 0) > 0) column = random.next() % GRID_COLUMNS;
    setCell(column, 0, CELL_FALLING);

    const int kind = pickKind(*this);
    if (!fallingBlocks->add(blockImages->surfaceOf(kind))) {
        setCell(column, 0, CELL_EMPTY);  // the block is abandoned
        return;
    }
    Entity& block = *fallingBlocks->head;
    block.kind = kind;
    block.points = pointsOf(kind, level);
    block.column = column;
    block.x = CELL_WIDTH * column;
    block.y = START_Y;
    block.speed = fallingSpeed(level);
    block.removed = 0;
    block.row = 0;
    fallingBlocks->count += 1;
}

// 1 when a falling block touches the ship; after the first contact the rest
// are still moved and drawn but not tested. Must run after the ship is drawn.
int Game::updateFallingBlocks() {
    int hit = 0;
    for (Entity* block = fallingBlocks->head; block;) {
        Entity* next = block->next;
        if (block->removed) {
            // Unlinked a step after landing or being shot; its cell stays as it is.
            fallingBlocks->count -= 1;
            fallingBlocks->remove(block);
            block = next;
            continue;
        }
        moveBlock(*this, *block);
        drawPicture(block->surface, pixel(block->x), pixel(block->y));
        if (!hit) hit = surfaces->collide(block->surface, shipNode(*this).surface);
        block = next;
    }
    return hit;
}
