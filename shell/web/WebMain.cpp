// quarzo-web: the game in a browser page, by the ddraw program's rules
// (16-bit colour, gamma fades, its page timings). One frame step per display
// frame at 60 a second; waits inside a step yield to the browser. Escape
// does nothing: the page is closed like any other. Every game is recorded
// as a replay, and replays are watched between games.

#include "game/Game.h"
#include "replay/Recorder.h"
#include "shell/web/BrowserYield.h"
#include "shell/web/CanvasSurfaceTable.h"
#include "shell/web/Keyboard.h"
#include "shell/web/PageInput.h"
#include "shell/web/TestProbe.h"
#include "shell/web/WebClock.h"
#include "shell/web/WebHost.h"
#include "shell/web/WebMusic.h"
#include "shell/web/WebReplays.h"

#include <unistd.h>

#include <cstdio>
#include <new>

namespace {

// The preloaded gfx/ and music.xm are here, and score.dat is kept here.
constexpr char PLAY_DIR[] = "/play";

WebClock clock;
WebHost host;
ReplayRecorder recorder(host, clock);
Game game(Build::ddraw, recorder.host(), recorder.clock(),
          []() -> SurfaceTable* { return new (std::nothrow) CanvasSurfaceTable(); });
WebMusic music;

void topUpMusic() { music.topUp(); }

}  // namespace

int main() {
    if (chdir(PLAY_DIR) != 0) {
        showPageMessage("The game's files are missing.");
        return 0;
    }
    listenToPage(game, host);
    listenToKeyboard();
    probeGame(game);
    recordEveryGame(recorder, game);
    if (const int failedStep = game.initialise()) {
        char text[64];
        std::snprintf(text, sizeof text, "Cant Init the Game. Exitcode: %i", failedStep);
        showPageMessage(text);
        return 0;
    }
    if (music.start()) setYieldTask(topUpMusic);
    for (;;) {
        waitForDisplayFrame();
        betweenLiveFrameSteps();
        recorder.beginFrame();
        runFrameStep(game);
        recorder.endFrame();
    }
}
