// Particles that decorate the play: rising bubbles, falling stone debris and
// dust. Nothing collides with them. New particles go to the head of their
// list and the updates walk from the head, so the oldest is drawn on top.
#include "game/PlayParts.h"

namespace {

constexpr int WHITE_BUBBLE = 1;  // effectImages keys
constexpr int BLUE_BUBBLE = 2;
constexpr int DUST_IMAGE = 3;
constexpr int KIND_BUBBLE = 1;  // bubble node kinds: the image they show
constexpr int KIND_DUST_LOOK = 3;
constexpr double AMBIENT_LIFE = 30000.0;  // ambient bubbles end at the top, not by age
constexpr double WOBBLE = 10.0;
constexpr double SPIN_RATE = 75.0;
constexpr double SPIN_INTERVAL = 3.0;
constexpr double SCREEN_BOTTOM = 480.0;

// Once in 800 ticks, when none are rising, 0 to 3 bubbles start at the bottom.
void startAmbientBubbles(Game& game, SurfaceHandle white, SurfaceHandle blue) {
    if (game.ambientBubbles >= 1 || game.random.next() % 800 != 15) return;
    const int count = game.random.next() % 4;
    for (int i = 0; i < count; ++i) {
        if (!game.bubbles->add(game.random.next() % 2 ? white : blue)) return;
        Entity& bubble = *game.bubbles->head;
        bubble.x = game.random.next() % 600 + 20;
        bubble.y = 480 - game.random.next() % 40;
        bubble.direction = 0;
        bubble.speed = (game.random.next() % 3 + 1) * 60;
        bubble.life = AMBIENT_LIFE;
        bubble.originX = bubble.x;
        bubble.kind = KIND_BUBBLE;
        bubble.counter = 1;
        game.ambientBubbles += 1;
    }
}

// Each bubble of a burst wobbles around a centre one pixel further left.
void burstBubbles(Game& game, double x, double y, int count, SurfaceHandle image, int kind) {
    if (count == 0) count = game.random.next() % 6 + 7;
    for (int i = 0; i < count; ++i) {
        if (!game.bubbles->add(image)) return;
        Entity& bubble = *game.bubbles->head;
        bubble.x = x;
        bubble.y = y;
        bubble.originX = x - i;
        bubble.direction = 0;
        bubble.speed = game.random.next() % 75 + 45;
        bubble.life = (game.random.next() % 20 + 0.1) * 0.1;
        bubble.counter = 0;
        bubble.kind = kind;
    }
}

// Moves a bubble sideways as fast as it rises, turning beyond 10 pixels from its centre.
void wobble(Entity& bubble, double distance) {
    if (bubble.direction) {
        bubble.x -= distance;
        if (bubble.originX - bubble.x > WOBBLE) bubble.direction = 0;
    } else {
        bubble.x += distance;
        if (bubble.x - bubble.originX > WOBBLE) bubble.direction = 1;
    }
}

// At most one animation frame a step; frames wrap 19 to 0 and 0 to 19.
void spin(Entity& stone, double frameSeconds) {
    if (stone.direction == 1) {
        stone.frameTime -= SPIN_RATE * frameSeconds;
        if (stone.frameTime < 0) {
            stone.counter = stone.counter <= 0 ? STONE_FRAMES - 1 : stone.counter - 1;
            stone.frameTime = stone.frameInterval;
        }
    } else {
        stone.frameTime += SPIN_RATE * frameSeconds;
        if (stone.frameTime > stone.frameInterval) {
            stone.counter = stone.counter >= STONE_FRAMES - 1 ? 0 : stone.counter + 1;
            stone.frameTime = 1.0;
        }
    }
}

}  // namespace

void Game::spawnBubbles(int force, double x, double y, int count, int dustLook) {
    SurfaceHandle white = 0, blue = 0;
    if (!dustLook) {
        white = effectImages->surfaceOf(WHITE_BUBBLE);
        blue = effectImages->surfaceOf(BLUE_BUBBLE);
    }
    if (!force) {
        startAmbientBubbles(*this, white, blue);
        return;
    }
    if (dustLook)
        burstBubbles(*this, x, y, count, effectImages->surfaceOf(DUST_IMAGE), KIND_DUST_LOOK);
    else
        burstBubbles(*this, x, y, count, white, KIND_BUBBLE);
}

void Game::updateBubbles() {
    for (Entity* bubble = bubbles->head; bubble;) {
        Entity* next = bubble->next;
        const double distance = frameSeconds * bubble->speed;
        wobble(*bubble, distance);
        if (bubble->life > 0) bubble->life -= frameSeconds * 0.5;
        bubble->y -= distance;
        if (bubble->y < 1 || bubble->life <= 0) {
            if (bubble->counter == 1) ambientBubbles -= 1;
            bubbles->remove(bubble);
        } else if (isGdi() && bubble->kind == KIND_DUST_LOOK) {
            surfaces->drawOpaque(bubble->surface, pixel(bubble->x), pixel(bubble->y));
        } else {
            surfaces->drawKeyed(bubble->surface, pixel(bubble->x), pixel(bubble->y));
        }
        bubble = next;
    }
}

// The frame number also spreads the fragments down and to the left.
void Game::spawnDebris(int count, double x, double y) {
    for (int i = 0; i < count; ++i) {
        const int frame = random.next() % STONE_FRAMES;
        if (!debris->add(stoneFrames[frame]->surface)) return;
        Entity& stone = *debris->head;
        stone.counter = frame;
        stone.x = x - frame;
        stone.y = y + frame;
        stone.life = random.next() % 3 + 2;
        stone.speed = (random.next() % 4 + 1) * 40;
        stone.frameInterval = SPIN_INTERVAL;
        stone.frameTime = random.next() % 30;
        stone.direction = random.next() % 2;
    }
}

// A fragment that dies or leaves the screen throws three dust grains.
void Game::updateDebris() {
    for (Entity* stone = debris->head; stone;) {
        Entity* next = stone->next;
        stone->y += frameSeconds * stone->speed;
        stone->life -= frameSeconds;
        if (stone->y > SCREEN_BOTTOM || stone->life < 0) {
            spawnDust(stone->x, stone->y, stone->speed / 1.5);
            debris->remove(stone);
        } else {
            spin(*stone, frameSeconds);
            surfaces->drawKeyed(stoneFrames[stone->counter]->surface, pixel(stone->x), pixel(stone->y));
        }
        stone = next;
    }
}

void Game::spawnDust(double x, double y, double speed) {
    const SurfaceHandle image = effectImages->surfaceOf(DUST_IMAGE);
    for (int i = 0; i < 3; ++i) {
        if (!dust->add(image)) return;
        Entity& grain = *dust->head;
        grain.x = x + 4 * i;
        grain.y = y;
        grain.speed = (random.next() % 4 + 1) * speed;
        grain.life = random.next() % 4 + 1;
    }
}

void Game::updateDust() {
    for (Entity* grain = dust->head; grain;) {
        Entity* next = grain->next;
        grain->y += frameSeconds * grain->speed;
        grain->life -= frameSeconds;
        if (grain->y > SCREEN_BOTTOM || grain->life <= 0)
            dust->remove(grain);
        else
            drawPicture(grain->surface, pixel(grain->x), pixel(grain->y));
        grain = next;
    }
}
