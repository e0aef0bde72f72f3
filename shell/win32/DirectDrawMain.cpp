// quarzo-ddraw: the game full screen through DirectDraw. One loop, 60 turns
// a second, takes at most one message per turn, turns typed characters into
// game input (Escape ends the program) and runs one frame step every turn.
// Every game is recorded; "--watch FILE" watches a replay before the title.

#include "game/Game.h"
#include "graphics/ddraw/DirectDrawSurfaceTable.h"
#include "modplayer/Player.h"
#include "shell/win32/FrameLog.h"
#include "shell/win32/MainWindow.h"
#include "shell/win32/Music.h"
#include "shell/win32/PacedLoop.h"
#include "shell/win32/ReplayKeeper.h"
#include "shell/win32/ReplayWatch.h"
#include "shell/win32/Win32Clock.h"
#include "shell/win32/Win32Host.h"
#include "shell/win32/WorldTableLink.h"

#include <windows.h>

#include <new>

namespace {

FrameLog frameLog;
Win32Clock clock;
Win32Host host;
ReplayKeeper keeper(host, clock);
SurfaceTable* makeSurfaceTable() { return new (std::nothrow) DirectDrawSurfaceTable(); }
Game game(Build::ddraw, keeper.host(), keeper.clock(), makeSurfaceTable);
WatchControls watchControls;
WorldTableLink worldTableLink;

// The loop never dispatches, so only messages sent to the window get here.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) host.requestQuit();
            return 0;
        case WM_CHAR: deliverTypedCharacter(game, wParam); return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// While a replay is watched the keys are its: 1, 2, 4 and Escape. A few
// messages at a time, as the loop takes them: nothing dispatches, so a
// repaint stays queued and would come back forever.
void takeWatchMessages() {
    constexpr int MESSAGES_AT_A_TIME = 4;
    MSG message;
    for (int taken = 0; taken < MESSAGES_AT_A_TIME && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++taken)
        if (message.message == WM_KEYDOWN) watchControls.keyDown(message.wParam);
}

// Before the game takes the screen: the replay of "--watch FILE", on a game of its own.
void watchAskedReplay(HWND window) {
    const std::string path = watchFileAsked();
    if (path.empty()) return;
    Replay replay;
    std::string why;
    if (!openReplayToWatch(path, Build::ddraw, replay, why)) return showUnwatchable(window, path, why);
    ShowCursor(FALSE);
    watchReplay(replay, watchControls,
                {window, Build::ddraw, makeSurfaceTable, frameLog, takeWatchMessages, [](Game*) {}});
    ShowCursor(TRUE);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    HWND window = createMainWindow(instance, showCommand, windowProc);
    if (!window) return 0;
    host.setWindow(window);
    frameLog.mark("window");
    drawLoadingLine(window);
    watchAskedReplay(window);
    if (const int failedStep = game.initialise()) {
        char text[64];
        wsprintfA(text, "Cant Init the Game. Exitcode: %i", failedStep);
        MessageBoxA(nullptr, text, "Error", MB_OK);
        return 0;
    }
    frameLog.mark("initialised");
    keeper.attach(game, REPLAY_PROGRAM_DDRAW);
    worldTableLink.start(commandLine, game, window, keeper);
    BackgroundMusic backgroundMusic;
    backgroundMusic.start([] { frameLog.mark("music"); });
    ShowCursor(FALSE);

    // Escape still runs the frame step of its turn.
    PacedLoop loop(frameLog);
    while (!host.quitRequested()) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A key-down's typed character comes as WM_CHAR in a later turn.
            if (message.message == WM_KEYDOWN) TranslateMessage(&message);
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) host.requestQuit();
            if (message.message == WM_CHAR) deliverTypedCharacter(game, message.wParam);
        }
        // After a switch away from the full screen: pictures back before the
        // frame is composed, tried again each frame while the screen is away.
        loop.runFrame([] {
            game.restoreLostSurfaces();
            keeper.beginFrame();
            game.frameStep();
            keeper.endFrame();
            worldTableLink.afterFrameStep();
        });
    }
    // Escape during a name entry keeps the new row, and the game's replay as far as it went.
    game.saveUnfinishedEntry();
    keeper.finishAtExit();

    const Music& music = backgroundMusic.music();
    if (music.deviceOpen) {
        if (music.module) freeModule(music.module);
        closeWaveOut();
    }
    ShowCursor(TRUE);
    return 0;
}
