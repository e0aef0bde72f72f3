// quarzo-gdi: the game in an ordinary window. The game runs 60 frames a
// second on a thread of its own while this thread pumps the window's
// messages: typed keys, focus, repaints, the level timer's ticks (counted
// here, asked for by the game) and replay files dropped on the window.
// Every game is recorded; between games the game's thread may watch a replay.

#include "game/Game.h"
#include "graphics/gdi/GdiSurfaceTable.h"
#include "graphics/gdi/LockedSurfaceTable.h"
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
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr DWORD QUIT_GRACE_MS = 25;

FrameLog frameLog;
Win32Clock clock;
Win32Host host;
ReplayKeeper keeper(host, clock);
// Repaints present from this thread while the game thread draws: the table
// takes one lock inside each operation.
SurfaceTable* makeSurfaceTable() { return new (std::nothrow) LockedSurfaceTable(std::make_unique<GdiSurfaceTable>()); }
Game game(Build::gdi, keeper.host(), keeper.clock(), makeSurfaceTable);
BackgroundMusic backgroundMusic;
WatchControls watchControls;
WatchRequest watchRequest;
// The replay being watched, while it is on screen; repaints show it instead.
std::mutex watchedLock;
Game* watched = nullptr;
WorldTableLink worldTableLink;

void presentIfOpen() {
    std::lock_guard<std::mutex> hold(watchedLock);
    Game& shown = watched ? *watched : game;
    if (shown.surfaces) shown.surfaces->present();
}

// The black around the picture comes from erasing what the window asks to
// repaint, so the picture is presented after.
void repaint(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    presentIfOpen();
}

void askToWatchDropped(HDROP drop) {
    char path[MAX_PATH];
    if (DragQueryFileA(drop, 0, path, sizeof path)) watchRequest.ask(path);
    DragFinish(drop);
}

// On the game's thread, on the title between games: a replay asked for is watched.
void watchWhatWasAsked() {
    std::string path;
    const bool betweenGames = game.state == STATE_TITLE && game.entryRow == 0 && !keeper.progress().recording;
    if (!betweenGames || !watchRequest.take(path)) return;
    const HWND window = static_cast<HWND>(host.window());
    Replay replay;
    std::string why;
    if (!openReplayToWatch(path, Build::gdi, replay, why)) return showUnwatchable(window, path, why);
    watchReplay(replay, watchControls, {window, Build::gdi, makeSurfaceTable, frameLog, nullptr, [](Game* shown) {
                                            std::lock_guard<std::mutex> hold(watchedLock);
                                            watched = shown;
                                        }});
    presentIfOpen();
}

// Whether a name is being typed, as the game's thread last saw it after a step.
std::atomic<bool> typingName{false};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (takeMusicKey(message, wParam, lParam, typingName)) return 0;
    switch (message) {
        case WM_CHAR:
            if (!watchControls.active) host.typeCharacter(wParam);
            return 0;
        case WM_KEYDOWN:
            if (watchControls.active && watchControls.keyDown(wParam)) return 0;
            break;
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            if (takeWholeScreenKey(window, message, wParam, lParam)) return 0;
            break;
        case WM_DROPFILES: askToWatchDropped(reinterpret_cast<HDROP>(wParam)); return 0;
        case WM_TIMER: host.countLevelTimerTick(); return 0;
        case WM_LEVEL_TIMER: host.applyLevelTimerRequest(wParam); return 0;
        case WM_SETFOCUS:
            host.setFocused(true);
            presentIfOpen();
            break;
        case WM_KILLFOCUS: host.setFocused(false); return 0;
        case WM_PAINT: repaint(window); return 0;
        case WM_DESTROY:
            host.requestQuit();
            watchControls.stopAsked = true;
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
    while (!host.quitRequested()) {
        watchWhatWasAsked();
        loop.runFrame([] {
            keeper.beginFrame();
            game.frameStep();
            typingName = game.entryRow > 0;
            keeper.endFrame();
            worldTableLink.afterFrameStep();
        });
    }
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
    keeper.attach(game, REPLAY_PROGRAM_GDI);
    watchRequest.ask(watchFileAsked());
    DragAcceptFiles(window, TRUE);
    worldTableLink.start(commandLine, game, window, keeper);
    backgroundMusic.start([] { frameLog.mark("music"); });

    std::thread gameThread(gameThreadMain);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The game is released at exit: its thread must be gone by then.
    gameThread.join();
    // Closing the window during a name entry keeps the new row, and the game's replay as far as it went.
    game.saveUnfinishedEntry();
    keeper.finishAtExit();
    return static_cast<int>(message.wParam);
}
