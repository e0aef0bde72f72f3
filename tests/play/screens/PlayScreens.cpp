// play_screens ARTDIR OUTDIR: the level announcement and the game-over picture
// of each build, as shown during their waits, from the pictures in ARTDIR/gfx.
// quarzo-headless takes its shots between frame steps and so never sees them.

#include "graphics/soft/Bitmap.h"
#include "tests/play/PlayFixture.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

bool writeScreens(Build build, const std::string& art, const std::string& out) {
    PlayFixture fx(build, art);
    fx.startPlaying();
    fx.frame();
    fx.game.lives = 1;
    fx.game.energy = -1;
    fx.game.player->head->blinking = 0;
    fx.game.player->velX = 60;  // keeps the steps running through the explosion
    for (int i = 0; i < 600 && fx.game.state == STATE_PLAY; ++i) fx.frame();
    const std::string name = build == Build::gdi ? "gdi" : "ddraw";
    bool written = true;
    for (const WatchingHost::LongSleep& sleep : fx.host.longSleeps) {
        const char* what = sleep.milliseconds == 3000 ? "announcement" : sleep.milliseconds == 5000 ? "gameover" : nullptr;
        if (what) written &= writeBitmap(out + "/" + name + "-" + what + ".bmp", sleep.screen);
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: play_screens ARTDIR OUTDIR\n");
        return 2;
    }
    const std::string art = fs::absolute(argv[1]).string(), out = fs::absolute(argv[2]).string();
    const bool written = writeScreens(Build::gdi, art, out) && writeScreens(Build::ddraw, art, out);
    if (!written) std::fprintf(stderr, "play_screens: cannot write into %s\n", out.c_str());
    return written ? 0 : 1;
}
