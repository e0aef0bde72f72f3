// The head-up display: the top bar with score, best score, time, energy and
// two light lines running opposite ways, and the bottom bar with lives and
// the LEDs of the collected extras. Drawn into the back buffer, not presented.
#include "game/PlayParts.h"

#include <cstdio>

namespace {

// Each drawHud call repaints both bars from the game's current values, the bar pictures first
// because the rest lies on top of them. It also changes state: the light lines advance by
// frameSeconds and a negative energy becomes zero, so a caller that loops, as pause does, must
// keep frameSeconds current.
constexpr int TOP_BAR = 1;
constexpr int ENERGY_BAR = 2;
constexpr int LIGHT_LINE = 3;
constexpr int BOTTOM_BAR = 4;
constexpr double LIGHT_LINE_SPEED = 60.0;
constexpr double LIGHT_LINE_END = -64.0;
constexpr double LIGHT_LINE_START = 640.0;
constexpr int LED_SPACING = 13;
constexpr int LIFE_SPACING = 16;

// One unit of energy is one pixel of width, so 37.9 shows 37 pixels. The clamp keeps the width
// from going negative when a drain overshoots zero.
void drawEnergyBar(Game& game) {
    if (game.energy < 0) game.energy = 0;
    const SurfaceHandle bar = game.hudImages->surfaceOf(ENERGY_BAR);
    const int width = pixel(game.energy);
    if (game.isGdi())
        game.surfaces->drawStretched(bar, 536, 2, width, 10);
    else
        game.surfaces->drawKeyedPart(bar, 536, 2, width, 12);
}

// While lightLineX falls from 640 to -64, 576 minus it rises from -64 to 640. The wrap comes after
// the drawing, so it shows from the next call.
void drawLightLines(Game& game) {
    const SurfaceHandle line = game.hudImages->surfaceOf(LIGHT_LINE);
    game.drawPicture(line, pixel(game.lightLineX), 0);
    game.drawPicture(line, 576 - pixel(game.lightLineX), 14);
    if (game.lightLineX < LIGHT_LINE_END) game.lightLineX = LIGHT_LINE_START;
}

void drawNumbers(Game& game) {
    char text[32];
    std::snprintf(text, sizeof text, "%06d", game.score);
    game.drawText(text, 60, 3);
    std::snprintf(text, sizeof text, "%06d", game.bestScore);
    game.drawText(text, 190, 3);
    // An atomic cannot be copied into snprintf's variable arguments, hence the loads.
    std::snprintf(text, sizeof text, "%d:%02d", game.timeMinutes.load(), game.timeSeconds.load());
    game.drawText(text, 360, 3);
}

void drawLedRow(Game& game, int count, int y) {
    for (int i = 0; i < count; ++i) game.drawPicture(game.ledSurface, 496 + LED_SPACING * i, y);
}

void drawLives(Game& game) {
    const SurfaceHandle ship = game.shipLeftImages->head->surface;
    for (int i = 0; i < game.lives; ++i) game.surfaces->drawKeyed(ship, 280 + LIFE_SPACING * i, 440);
}

}  // namespace

void Game::drawHud() {
    lightLineX -= LIGHT_LINE_SPEED * frameSeconds;
    drawPicture(hudImages->surfaceOf(TOP_BAR), 0, 0);
    drawEnergyBar(*this);
    drawLightLines(*this);
    drawPicture(hudImages->surfaceOf(BOTTOM_BAR), 0, 432);
    drawNumbers(*this);
    drawLedRow(*this, speedExtras, 438);
    drawLedRow(*this, shotSpeedExtras, 458);
    drawLives(*this);
}
