// A sprite appears on the redrawn playfield in 127 passes. In gdi each pass
// mixes a lighter share of the sprite into the back buffer through the keyed
// tint, so it dissolves in; ddraw ignores the tint and simply shows it.
#include "game/PlayParts.h"

namespace {

constexpr int FIRST_TINT = 254;
constexpr int TINT_STEP = 2;
constexpr int PASS_SLEEP_MS = 1;

void restoreTint(SurfaceTable& surfaces, ColorRef tint) {
    surfaces.setKeyedTint(tint & 0xFF, (tint >> 8) & 0xFF, (tint >> 16) & 0xFF);
}

}  // namespace

void Game::revealSprite(SurfaceHandle surface, double x, double y) {
    drawPicture(playfieldSurface, 0, 0);
    drawHud();
    for (int grey = FIRST_TINT; grey >= TINT_STEP; grey -= TINT_STEP) {
        const ColorRef previous = surfaces->setKeyedTint(grey, grey, grey);
        surfaces->drawKeyed(surface, pixel(x), pixel(y));
        surfaces->present();
        restoreTint(*surfaces, previous);
        wait(PASS_SLEEP_MS);
    }
    frameTimer->restart();  // the passes, and any wait before them, are no frame
}
