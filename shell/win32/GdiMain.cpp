// quarzo-gdi: the game in an ordinary window. The game runs 60 frames a
// second on a thread of its own while this thread pumps the window's
// messages: typed keys, focus, repaints and the level timer's ticks.

#include "game/Game.h"
#include "graphics/gdi/GdiSurfaceTable.h"
#include "graphics/gdi/LockedSurfaceTable.h"
#include "modplayer/Player.h"
#include "shell/win32/FrameLog.h"
#include "shell/win32/MainWindow.h"
#include "shell/win32/Music.h"
#include "shell/win32/PacedLoop.h"
#include "shell/win32/Win32Clock.h"
#include "shell/win32/Win32Host.h"
#include "shell/win32/WorldTableLink.h"

#include <windows.h>

#include <memory>
#include <new>
#include <thread>

namespace {

constexpr DWORD QUIT_GRACE_MS = 25;

FrameLog frameLog;
Win32Clock clock;
Win32Host host;
// Repaints present from this thread while the game thread draws: the table
// takes one lock inside each operation.
Game game(Build::gdi, host, clock,
          []() -> SurfaceTable* { return new (std::nothrow) LockedSurfaceTable(std::make_unique<GdiSurfaceTable>()); });
BackgroundMusic backgroundMusic;
WorldTableLink worldTableLink;

void presentIfOpen() {
    if (game.surfaces) game.surfaces->present();
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CHAR: deliverTypedCharacter(game, wParam); return 0;
        case WM_TIMER: game.countdownTick(); return 0;
        case WM_LEVEL_TIMER: host.applyLevelTimerRequest(wParam); return 0;
        case WM_SETFOCUS:
            game.hasFocus = 1;
            presentIfOpen();
            break;
        case WM_KILLFOCUS: game.hasFocus = 0; return 0;
        case WM_PAINT: presentIfOpen(); break;
        case WM_DESTROY:
            host.requestQuit();
            Sleep(QUIT_GRACE_MS);
            freeModule(backgroundMusic.music().module);
            backgroundMusic.music().module = nullptr;
            closeWaveOut();
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void gameThreadMain() {
    PacedLoop loop(frameLog);
    while (!host.quitRequested()) loop.runFrame([] { game.frameStep(); });
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    HWND window = createMainWindow(instance, showCommand, windowProc);
    if (!window) return 0;
    host.setWindow(window);
    frameLog.mark("window");
    drawLoadingLine(window);
    if (!game.initialise()) {
        MessageBoxA(nullptr, "there is a problem. cant init the game.", "Error", MB_OK);
        return 0;
    }
    frameLog.mark("initialised");
    worldTableLink.start(commandLine, game, window);
    backgroundMusic.start([] { frameLog.mark("music"); });

    std::thread gameThread(gameThreadMain);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The game is released at exit: its thread must be gone by then.
    gameThread.join();
    // Closing the window during a name entry keeps the new row.
    game.saveUnfinishedEntry();
    return static_cast<int>(message.wParam);
}
