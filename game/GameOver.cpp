// The game-over picture, then the screen returns to the title look and the
// finished game's score goes to the high-score table.
#include "game/PlayParts.h"

namespace {

constexpr int GAME_OVER_X = 185;
constexpr int GAME_OVER_Y = 200;
constexpr int GAME_OVER_MS = 5000;
constexpr int GAME_OVER_PICTURE = 7;  // hudImages key

}  // namespace

void Game::gameOver() {
    showingGameOver = true;
    const SurfaceHandle picture = hudImages->surfaceOf(GAME_OVER_PICTURE);
    if (isGdi()) {
        revealSprite(picture, GAME_OVER_X, GAME_OVER_Y);
    } else {
        // Over whatever the back buffer holds: the playfield is not redrawn.
        clearPlayfield();
        drawHud();
        surfaces->drawKeyed(picture, GAME_OVER_X, GAME_OVER_Y);
        surfaces->present();
    }
    wait(GAME_OVER_MS);
    clearPlayfield();
    hideScreen(*this);
    if (isDdraw()) drawPicture(playfieldSurface, 0, 0);
    drawVersion();
    drawBorders();
    showScreen(*this);
    typedKey = 0;  // a key pressed during play does not count for the name entry
    frameTimer->restart();
    showingGameOver = false;
    state = STATE_HISCORE;
}
