/*
 * Loads a replay file, checks that this program can play it, and plays it in the program's window.
 * watchReplay builds a host and a time source for the shared viewer and runs display frames until
 * the replay ends or a stop is asked for. Other threads reach it only through WatchControls and
 * WatchRequest: key presses and the closing flag change the controls, which are read again between
 * steps and after waits. The showing callback is given the game while it may be repainted and null
 * before it goes away.
 */
#include "shell/win32/ReplayWatch.h"

#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "replay/ReplayViewer.h"
#include "replay/Rules.h"
#include "shell/win32/PacedLoop.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace {

// How long the line at the end stays, unless Escape ends it.
constexpr double END_MS = 4000;
constexpr double DIFFERENCE_MS = 5000;

const char* rulesName(Build build) { return build == Build::gdi ? "quarzo-gdi" : "quarzo-ddraw"; }

// The program as the watched game sees it: its window and its message boxes.
class WindowHost final : public GameHost {
public:
    explicit WindowHost(HWND window) : shownOn(window) {}

    // Live input is kept out of the watched game here: no key reads as held, sleeping returns at
    // once and the calendar stands at 0.
    void* window() override { return shownOn; }
    bool keyHeld(int) override { return false; }
    void sleep(int) override {}
    void startLevelTimer() override {}
    void stopLevelTimer() override {}
    int32_t calendarTime() override { return 0; }
    void showError(const char* text) override { MessageBoxA(shownOn, text, "Error", MB_OK); }
    bool quitRequested() override { return false; }

private:
    HWND shownOn;
};

// The viewer's time: the performance counter, and waits that take the
// program's messages meanwhile; the program closing stops the replay.
class WindowTime final : public WatchTime {
public:
    WindowTime(WatchControls& controls, const std::function<void()>& pump) : controls(controls), pump(pump) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        // The frequency is in counts per second: 10,000,000 becomes 10,000 counts per millisecond.
        countsPerMillisecond = static_cast<double>(frequency.QuadPart) / 1000.0;
    }

    double milliseconds() override {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart) / countsPerMillisecond;
    }
    void wait(double milliseconds) override {
        // The cast drops the fraction, so 16.7 sleeps 16. Messages and the closing flag are looked
        // at only after the sleep, so a stop is noticed once the current wait is over.
        Sleep(static_cast<DWORD>(milliseconds));
        if (pump) pump();
        if (controls.stopAsked) controls.viewer.stop();
    }

private:
    WatchControls& controls;
    // Held by reference: the caller's function must outlive this object. It may be empty, so it is
    // tested before each call.
    const std::function<void()>& pump;
    double countsPerMillisecond = 1;
};

bool stopped(WatchControls& controls) {
    // Passes the program's closing on to the viewer's controls, so that Escape and closing end the
    // replay by the same route.
    if (controls.stopAsked) controls.viewer.stop();
    return controls.viewer.stopped();
}

void logFrame(FrameLog& log, const char* what, int64_t frame) {
    char line[80];
    std::snprintf(line, sizeof line, "watch %s %lld", what, static_cast<long long>(frame));
    log.write(line);
}

void logOutcome(FrameLog& log, const PlaybackResult& result, bool stopped) {
    char line[120];
    std::snprintf(line, sizeof line, "watch %s score %d level %d frames %lld differs %lld",
                  stopped          ? "stopped"
                  : result.matched ? "matched"
                                   : "differed",
                  result.score, result.level, static_cast<long long>(result.frames),
                  static_cast<long long>(result.firstDifference));
    log.write(line);
}

// One display frame: the jump asked for (the game may be made anew for it,
// so repaints let go of it meanwhile), or as many steps as the speed says.
void showFrame(ReplayViewer& viewer, WatchControls& controls, const WatchSetup& setup, bool& wasPaused) {
    if (setup.pumpMessages) setup.pumpMessages();
    ViewerControls& asked = controls.viewer;
    // A jump uses up the whole display frame. The game is fetched again after the step because it
    // may be a different object by then.
    if (asked.jumpPending()) {
        setup.showing(nullptr);
        viewer.step();
        setup.showing(&viewer.game());
        logFrame(setup.log, "jumped to frame", viewer.frame());
        return;
    }
    // Compared with the last frame's state, so each change is logged and presented once, not on
    // every frame.
    if (asked.paused() != wasPaused) {
        wasPaused = asked.paused();
        if (wasPaused)
            logFrame(setup.log, "paused at frame", viewer.frame());
        else
            setup.log.write("watch plays on");
        // The line over the picture says so at once.
        viewer.game().surfaces->present();
    }
    // At speed 4 up to four steps run in one display frame. The stop and the jump are checked
    // before each, so either takes effect between steps; a jump is then carried out by the next
    // display frame.
    for (int step = 0; step < asked.speed() && !stopped(controls) && !asked.jumpPending(); ++step)
        if (!viewer.step()) break;
}

// Over the last picture: the score reached, or where the replay went another way.
void showEnd(ReplayViewer& viewer) {
    const PlaybackResult result = viewer.result();
    // A negative firstDifference means no differing frame is known, so there is none to name and
    // the score is shown instead.
    if (result.matched || result.firstDifference < 0) return viewer.showNotice(watchEndLine(result.score), END_MS);
    char line[80];
    std::snprintf(line, sizeof line, "the replay differs here, from frame %lld on",
                  static_cast<long long>(result.firstDifference));
    viewer.showNotice(line, DIFFERENCE_MS);
}

}  // namespace

bool WatchControls::keyDown(WPARAM key) {
    // Virtual-key codes of letters and digits equal their uppercase ASCII codes, so 'P' matches
    // with or without Shift.
    switch (key) {
        case '1':
        case VK_NUMPAD1: viewer.setSpeed(1); return true;
        case '2':
        case VK_NUMPAD2: viewer.setSpeed(2); return true;
        case '4':
        case VK_NUMPAD4: viewer.setSpeed(4); return true;
        case 'P': viewer.togglePause(); return true;
        case VK_LEFT: viewer.jumpBy(-WATCH_JUMP_FRAMES); return true;
        case VK_RIGHT: viewer.jumpBy(WATCH_JUMP_FRAMES); return true;
        case VK_ESCAPE: viewer.stop(); return true;
        default: return false;
    }
}
void WatchRequest::ask(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock);
    // Only the latest request is kept: a second file asked for before take replaces the first.
    asked = path;
}

bool WatchRequest::take(std::string& path) {
    std::lock_guard<std::mutex> hold(lock);
    if (asked.empty()) return false;
    // The swap puts the caller's old text into asked; clearing it keeps the next take from
    // returning that as a request.
    path.swap(asked);
    asked.clear();
    return true;
}

std::string watchFileAsked() {
    // The bound leaves out a "--watch" with nothing after it. With "--watch a.qzr", __argc is 3,
    // so only i = 1 is tested and __argv[2] is returned.
    for (int i = 1; i + 1 < __argc; ++i)
        if (std::strcmp(__argv[i], "--watch") == 0) return __argv[i + 1];
    return "";
}

bool openReplayToWatch(const std::string& path, Build build, Replay& replay, std::string& why) {
    // Opening at the end makes tellg give the size, so an oversized file is refused before any of
    // it is read into memory.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // The comma expression sets the player's text and then returns false, as the refusals below do
    // too.
    if (!file) return why = "The file cannot be read.", false;
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > MAX_REPLAY_FILE_BYTES)
        return why = "The file is too large for a replay.", false;
    file.seekg(0);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string error;
    // Parsing comes first because the rules and the pictures hash are both in the header. A later
    // refusal leaves replay filled, so callers must go by the return value.
    if (!readReplay(bytes.data(), bytes.size(), replay, error))
        return why = "It is not a replay this program can read (" + error + ").", false;
    const Build rules = replayBuild(replay.header);
    if (rules != build)
        return why = std::string("It was played by the rules of ") + rulesName(rules) + ": watch it with " +
                     rulesName(rules) + ".",
               false;
    // The same folder is hashed when a game is recorded, so the two hashes are comparable.
    if (hashPictures(".") != replay.header.picturesHash)
        return why = "It was recorded with other pictures than those in gfx/.", false;
    return true;
}

void showUnwatchable(HWND window, const std::string& path, const std::string& why) {
    const std::string text = "This replay cannot be watched:\n" + path + "\n\n" + why;
    MessageBoxA(window, text.c_str(), "Quarzo", MB_OK | MB_ICONWARNING);
}

void watchReplay(const Replay& replay, WatchControls& controls, const WatchSetup& setup) {
    // Cleared first, or a stop left from an earlier watch would end this one at once.
    controls.stopAsked = false;
    controls.active = true;
    WindowHost host(setup.window);
    WindowTime time(controls, setup.pumpMessages);
    {
        // The inner block destroys the viewer before controls.viewer.end() runs, and
        // showing(nullptr) comes earlier still, so repaints have let go of the game by then.
        ReplayViewer viewer(replay, controls.viewer, host, time, setup.tables);
        if (viewer.start()) {
            setup.showing(&viewer.game());
            setup.log.write("watch started");
            PacedLoop loop(setup.log);
            bool wasPaused = false;
            while (!viewer.ended() && !stopped(controls))
                loop.runFrame([&] { showFrame(viewer, controls, setup, wasPaused); });
            // Read once before the closing notice, so Escape pressed during that notice cannot
            // change the outcome logged.
            const bool stoppedEarly = stopped(controls);
            logOutcome(setup.log, viewer.result(), stoppedEarly);
            if (!stoppedEarly) showEnd(viewer);
            setup.showing(nullptr);
        } else {
            setup.log.write("watch could not start");
        }
    }
    // Reached also when the viewer could not start, so the controls never stay active after the
    // return.
    controls.viewer.end();
    controls.active = false;
}
