// F8 holds the game: the last frame stays, with the HUD redrawn over it.
#include "game/Keys.h"
#include "game/PlayParts.h"

namespace {

constexpr int ENTRY_SLEEP_MS = 200;
constexpr int EXIT_SLEEP_MS = 100;

void drawPauseText(Game& game) { game.drawText("pause mode", 290, 225); }

// gdi: also ends when the program quits, so its game thread can finish.
bool pauseEnds(Game& game) { return playKeyHeld(game, KEY_F8) || (game.isGdi() && game.host.quitRequested()); }

}  // namespace

void Game::pause() {
    // The countdown may end the level in this step, before the pause: that
    // level end must survive.
    const int resumeState = state.exchange(STATE_PAUSED);
    if (isGdi()) drawPauseText(*this);
    wait(ENTRY_SLEEP_MS);
    while (!pauseEnds(*this)) {
        frameTimer->update();
        frameSeconds = frameTimer->seconds();
        drawHud();
        if (isDdraw()) drawPauseText(*this);
        surfaces->present();
    }
    wait(EXIT_SLEEP_MS);
    // The frame goes on from here, as if never paused.
    frameTimer->restart();
    if (isDdraw()) levelClock = host.calendarTime();  // the paused time is not counted
    int paused = STATE_PAUSED;
    state.compare_exchange_strong(paused, resumeState);
}
