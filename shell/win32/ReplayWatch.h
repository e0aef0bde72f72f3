#pragma once

// Watching a replay in the program's window, as the page does: a game of its
// own on the same window, answered from the tape, at 1x, 2x or 4x, until its
// end or Escape. Where it stops matching, one line says so over its last
// picture. Each program watches replays of its own rules.

#include "game/Game.h"
#include "replay/ReplayFile.h"
#include "shell/win32/FrameLog.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

// What the player does while a replay is watched; the window's thread may set it.
struct WatchControls {
    std::atomic<bool> active{false};
    std::atomic<int> speed{1};
    std::atomic<bool> stopAsked{false};

    // A key-down while watching: 1, 2 and 4 choose the speed, Escape stops.
    // False for a key that means nothing here.
    bool keyDown(WPARAM virtualKey);
};

// A file to watch, asked for on one thread (a file dropped on the window) and
// taken on the game's, when the game is between games.
class WatchRequest {
public:
    void ask(const std::string& path);
    bool take(std::string& path);

private:
    std::mutex lock;
    std::string asked;
};

// FILE of "--watch FILE" on the program's command line; empty without.
std::string watchFileAsked();

// The replay in the file, if this program (by its build's rules) can play it
// on the pictures in gfx/; else false with the text for the player.
bool openReplayToWatch(const std::string& path, Build build, Replay& replay, std::string& why);

// The message box for a file that cannot be watched.
void showUnwatchable(HWND window, const std::string& path, const std::string& why);

// How a watch went: the frame log hears it too ("watch matched score S
// frames N", or "differs at frame F").
struct WatchSetup {
    HWND window;
    Build build;
    SurfaceTableFactory tables;
    FrameLog& log;
    // Between steps and inside long waits: what the program's loop would do
    // with its messages (ddraw takes them here; gdi's window thread needs nothing).
    std::function<void()> pumpMessages;
    // Set to the watched game while it is on screen, for repaints.
    std::function<void(Game*)> showing;
};
void watchReplay(const Replay& replay, WatchControls& controls, const WatchSetup& setup);
