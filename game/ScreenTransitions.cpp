// How a picture leaves the screen and the next one arrives: the gdi window
// has no gamma ramp, so it slides the picture down and back up instead.
#include "game/PlayParts.h"

namespace {

constexpr int SCREEN_HEIGHT = 480;
constexpr int FULL_GAMMA = 100;
constexpr int GAMMA_STEP = 2;

void setBrightness(Game& game, int percent) { game.surfaces->setGamma(percent, percent, percent); }

}  // namespace

void hideScreen(Game& game) {
    if (game.isGdi()) {
        for (int y = 0; y < SCREEN_HEIGHT; ++y) game.surfaces->presentAt(0, y);
        return;
    }
    for (int percent = FULL_GAMMA; percent >= GAMMA_STEP; percent -= GAMMA_STEP) setBrightness(game, percent);
}

void showScreen(Game& game) {
    if (game.isGdi()) {
        for (int y = SCREEN_HEIGHT; y >= 0; --y) game.surfaces->presentAt(0, y);
        return;
    }
    game.surfaces->present();
    // Ends at 100 %: the ramp saved when the display was opened.
    for (int percent = 0; percent <= FULL_GAMMA; percent += GAMMA_STEP) setBrightness(game, percent);
}
