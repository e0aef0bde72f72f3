#pragma once

// The fade the gdi program gives the attract sequence's text pages.

#include "game/Game.h"
#include "game/TitlePages.h"

#include <algorithm>

// fadeLevel units per second: a page fades fully in or out in 255 / 350 s.
constexpr double FADE_SPEED = 350;
constexpr double FADE_HIDDEN = 255;

// gdi: keyed draws mix the back buffer and the picture bit by bit through the
// tint, so grey 255 keeps what lies beneath and grey 0 draws the picture
// plainly. Steps the fade, draws the page under it unless it is fully hidden,
// and gives the tint back. ddraw draws the page the same in both modes.
template <typename Draw>
void drawFaded(Game& game, int mode, Draw draw) {
    if (game.isDdraw()) {
        draw();
        return;
    }
    bool tinted = false;
    if (mode == MODE_SHOW && game.fadeLevel > 0) {
        game.fadeLevel -= FADE_SPEED * game.frameSeconds;
        tinted = true;
    } else if (mode == MODE_HIDE && game.fadeLevel < FADE_HIDDEN) {
        game.fadeLevel += FADE_SPEED * game.frameSeconds;
        tinted = true;
    }
    ColorRef previous = 0;
    if (tinted) {
        const int grey = static_cast<int>(std::clamp(game.fadeLevel, 0.0, FADE_HIDDEN));
        previous = game.surfaces->setKeyedTint(grey, grey, grey);
    }
    if (game.fadeLevel < FADE_HIDDEN) draw();
    if (tinted) game.surfaces->setKeyedTint(previous & 0xFF, (previous >> 8) & 0xFF, (previous >> 16) & 0xFF);
}
