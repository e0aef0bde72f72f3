// quarzo-ddraw: the game full screen through DirectDraw. One loop, 60 turns
// a second, takes at most one message per turn, turns typed characters into
// game input (Escape ends the program) and runs one frame step every turn.

#include "game/Game.h"
#include "graphics/ddraw/DirectDrawSurfaceTable.h"
#include "modplayer/Player.h"
#include "shell/win32/FrameLog.h"
#include "shell/win32/MainWindow.h"
#include "shell/win32/Music.h"
#include "shell/win32/PacedLoop.h"
#include "shell/win32/Win32Clock.h"
#include "shell/win32/Win32Host.h"
#include "shell/win32/WorldTableLink.h"

#include <windows.h>

#include <new>

namespace {

FrameLog frameLog;
Win32Clock clock;
Win32Host host;
Game game(Build::ddraw, host, clock, []() -> SurfaceTable* { return new (std::nothrow) DirectDrawSurfaceTable(); });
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

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    HWND window = createMainWindow(instance, showCommand, windowProc);
    if (!window) return 0;
    host.setWindow(window);
    frameLog.mark("window");
    drawLoadingLine(window);
    if (const int failedStep = game.initialise()) {
        char text[64];
        wsprintfA(text, "Cant Init the Game. Exitcode: %i", failedStep);
        MessageBoxA(nullptr, text, "Error", MB_OK);
        return 0;
    }
    frameLog.mark("initialised");
    worldTableLink.start(commandLine, game, window);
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
            game.frameStep();
        });
    }
    // Escape during a name entry keeps the new row.
    game.saveUnfinishedEntry();

    const Music& music = backgroundMusic.music();
    if (music.deviceOpen) {
        if (music.module) freeModule(music.module);
        closeWaveOut();
    }
    ShowCursor(TRUE);
    return 0;
}
