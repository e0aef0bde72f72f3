// quarzo-ddraw: the game full screen through DirectDraw, or in its window
// where the screen cannot be set to 640 x 480 in 16 bits. One loop, 60 turns
// a second, takes at most one key message per turn, turns typed characters
// into game input (Escape ends the program) and runs one frame step every
// turn; in the window it also dispatches the window's other messages.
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
constexpr char CAPTION_IN_WINDOW[] =
    "Quarzo - an underwater arcade game by the kites (in a window: the screen cannot be set to 640 x 480 in 16 bits)";

// The replay being watched, while it is on screen.
Game* watched = nullptr;

// The table of the game on screen: DirectDraw's, made by makeSurfaceTable.
DirectDrawSurfaceTable* display() {
    return static_cast<DirectDrawSurfaceTable*>(watched ? watched->surfaces : game.surfaces);
}
bool inWindow() { return display() && display()->inWindow(); }

// Full screen only messages sent to the window get here; in the window the
// loop dispatches the rest but for the keys.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_CLOSE: host.requestQuit(); return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) host.requestQuit();
            return 0;
        case WM_CHAR: host.typeCharacter(wParam); return 0;
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            if (inWindow() && takeWholeScreenKey(window, message, wParam, lParam)) return 0;
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            if (inWindow()) display()->repaintWindow();
            return 0;
        }
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// In the window every message but the keys goes to the window procedure;
// full screen nothing is dispatched. False for a message not dispatched.
bool dispatchInWindow(const MSG& message, bool windowed) {
    if (!windowed || message.message == WM_KEYDOWN || message.message == WM_CHAR) return false;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

// While a replay is watched the keys are its: 1, 2, 4 and Escape. A few
// messages at a time, as the loop takes them: full screen nothing
// dispatches, so a repaint stays queued and would come back forever.
void takeWatchMessages(bool windowed) {
    constexpr int MESSAGES_AT_A_TIME = 4;
    MSG message;
    for (int taken = 0; taken < MESSAGES_AT_A_TIME && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++taken)
        if (!dispatchInWindow(message, windowed) && message.message == WM_KEYDOWN)
            watchControls.keyDown(message.wParam);
}

// One key message a turn: the game reads one typed character a frame.
void takeMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (dispatchInWindow(message, inWindow())) continue;
        if (takeMusicKey(message.message, message.wParam, message.lParam, game.entryRow > 0)) return;
        // A key-down's typed character comes as WM_CHAR in a later turn.
        if (message.message == WM_KEYDOWN) TranslateMessage(&message);
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) host.requestQuit();
        if (message.message == WM_CHAR) host.typeCharacter(message.wParam);
        return;
    }
}

// Full screen the pointer is hidden; in the window it shows, and the caption
// says why the game is there. Asked every turn: a full screen that cannot
// come back leaves the game in the window.
class WhereShown {
public:
    void update(HWND window) {
        const bool nowInWindow = inWindow();
        if (known && nowInWindow == windowed) return;
        if (nowInWindow) SetWindowTextA(window, CAPTION_IN_WINDOW);
        if (!nowInWindow)
            ShowCursor(FALSE);
        else if (known)
            ShowCursor(TRUE);
        known = true;
        windowed = nowInWindow;
    }
    ~WhereShown() {
        if (known && !windowed) ShowCursor(TRUE);
    }

private:
    bool known = false;
    bool windowed = false;
};
WhereShown whereShown;

// Before the game takes the screen: the replay of "--watch FILE", on a game of its own.
void watchAskedReplay(HWND window) {
    const std::string path = watchFileAsked();
    if (path.empty()) return;
    Replay replay;
    std::string why;
    if (!openReplayToWatch(path, Build::ddraw, replay, why)) return showUnwatchable(window, path, why);
    const auto pump = [window] {
        whereShown.update(window);
        takeWatchMessages(inWindow());
    };
    watchReplay(replay, watchControls,
                {window, Build::ddraw, makeSurfaceTable, frameLog, pump, [](Game* shown) { watched = shown; }});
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

    // Escape still runs the frame step of its turn.
    PacedLoop loop(frameLog);
    while (!host.quitRequested()) {
        whereShown.update(window);
        takeMessages();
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
    return 0;
}
