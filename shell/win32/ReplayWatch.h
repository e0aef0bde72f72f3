#pragma once

// Watching a replay in the program's window, as the page does: the shared
// viewer (replay/ReplayViewer.h) on the same window, until its end or Escape,
// then "replay over: SCORE" for a few seconds, or where it stops matching, one
// line saying so. Each program watches replays of its own rules.

#include "game/Game.h"
#include "replay/ReplayFile.h"
#include "replay/ViewerControls.h"
#include "shell/win32/FrameLog.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

// What the player does while a replay is watched; the window's thread may set it.
struct WatchControls {
    std::atomic<bool> active{false};
    // Set as the program closes.
    std::atomic<bool> stopAsked{false};
    ViewerControls viewer;

    // A key-down while watching: 1, 2 and 4 choose the speed, P pauses and
    // plays on, Left and Right jump 10 s, Escape stops. False for a key that
    // means nothing here.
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

// What watching needs from the program. The frame log hears how it went:
// "watch started", "watch paused at frame N", "watch plays on", "watch
// jumped to frame N", then "watch matched|differed|stopped score S level L
// frames N differs F".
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
