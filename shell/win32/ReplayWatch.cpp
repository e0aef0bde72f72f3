/*
 * Takes a replay from a path to a finished watch. The path comes from the command line or from a
 * request slot guarded by a mutex; the file is then checked for size, format, rules and pictures
 * before anything is played. watchReplay runs a separate Game on the player's host and clock, with
 * WatchWaits beneath it for real sleeping. The atomics in WatchControls are the shared state: a
 * key changes speed or asks for a stop, and both the step loop and the waits look at them.
 */
#include "shell/win32/ReplayWatch.h"

#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Rules.h"
#include "shell/win32/PacedLoop.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace {

// Waits inside a watched step take no more than this between looks at the keys.
constexpr int WAIT_SLICE_MS = 10;
// How long the line about a replay that stops matching stays, unless Escape ends it.
constexpr int NOTICE_MS = 5000;
constexpr int NOTICE_Y = 462;
constexpr int GLYPH_WIDTH = 7;

const char* rulesName(Build build) { return build == Build::gdi ? "quarzo-gdi" : "quarzo-ddraw"; }

// The waits inside a watched step: shortened by the speed, over at once when
// stopped, and the program's messages taken meanwhile.
class WatchWaits final : public GameHost {
public:
    WatchWaits(HWND window, WatchControls& controls, const std::function<void()>& pump)
        : shownOn(window), controls(controls), pump(pump) {}

    void* window() override { return shownOn; }
    // Keys, timer, calendar and quit give fixed answers, so through this host the viewer's machine
    // supplies only the window, sleeping and error boxes.
    bool keyHeld(int) override { return false; }
    void sleep(int milliseconds) override {
        // The speed is read once per wait: 100 ms at 4x becomes 25, slept as 10, 10 and 5. A new
        // speed counts from the next wait, but a stop is seen after the current slice.
        for (int left = milliseconds / controls.speed; left > 0 && !controls.stopAsked; left -= WAIT_SLICE_MS) {
            Sleep(static_cast<DWORD>(left < WAIT_SLICE_MS ? left : WAIT_SLICE_MS));
            if (pump) pump();
        }
    }
    void startLevelTimer() override {}
    void stopLevelTimer() override {}
    int32_t calendarTime() override { return 0; }
    void showError(const char* text) override { MessageBoxA(shownOn, text, "Error", MB_OK); }
    bool quitRequested() override { return false; }

private:
    HWND shownOn;
    WatchControls& controls;
    // A reference, so the setup given to watchReplay must outlive this object. The function may be
    // empty.
    const std::function<void()>& pump;
};

// One line over the last picture where the replay went another way, kept until Escape or a while.
void showDifference(Game& game, const PlaybackResult& result, WatchWaits& waits) {
    char line[80];
    std::snprintf(line, sizeof line, "the replay differs here, from frame %lld on",
                  static_cast<long long>(result.firstDifference));
    // Centres the line by its width: 40 characters take 280 pixels and start at x = 180.
    game.drawText(line, (640 - GLYPH_WIDTH * static_cast<int>(std::strlen(line))) / 2.0, NOTICE_Y);
    game.surfaces->present();
    waits.sleep(NOTICE_MS);
}

void logOutcome(FrameLog& log, const PlaybackResult& result, bool stopped) {
    char line[120];
    // A stop takes precedence over the match result, as the tape was not played to its end.
    std::snprintf(line, sizeof line, "watch %s score %d level %d frames %lld differs %lld",
                  stopped          ? "stopped"
                  : result.matched ? "matched"
                                   : "differed",
                  result.score, result.level, static_cast<long long>(result.frames),
                  static_cast<long long>(result.firstDifference));
    log.write(line);
}

}  // namespace

bool WatchControls::keyDown(WPARAM key) {
    switch (key) {
        case '1':
        case VK_NUMPAD1: speed = 1; return true;
        case '2':
        case VK_NUMPAD2: speed = 2; return true;
        case '4':
        case VK_NUMPAD4: speed = 4; return true;
        case VK_ESCAPE: stopAsked = true; return true;
        default: return false;
    }
}

void WatchRequest::ask(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock);
    // There is one slot: a second request before take() replaces the first.
    asked = path;
}

bool WatchRequest::take(std::string& path) {
    std::lock_guard<std::mutex> hold(lock);
    if (asked.empty()) return false;
    // The swap moves the text out without copying; clearing then drops whatever the caller's
    // string held, so a request is taken once.
    path.swap(asked);
    asked.clear();
    return true;
}

std::string watchFileAsked() {
    // The bound guarantees an argument after "--watch"; as the last word it is ignored. The first
    // pair found wins.
    for (int i = 1; i + 1 < __argc; ++i)
        if (std::strcmp(__argv[i], "--watch") == 0) return __argv[i + 1];
    return "";
}

bool openReplayToWatch(const std::string& path, Build build, Replay& replay, std::string& why) {
    // Opening at the end lets tellg give the size before any byte is read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // The comma operator sets why first and then returns false; the refusals below use the same
    // form.
    if (!file) return why = "The file cannot be read.", false;
    const std::streamoff size = file.tellg();
    // A failed tellg gives -1, which is refused here too, before the cast could turn it into a
    // huge size.
    if (size < 0 || static_cast<uint64_t>(size) > MAX_REPLAY_FILE_BYTES)
        return why = "The file is too large for a replay.", false;
    file.seekg(0);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string error;
    if (!readReplay(bytes.data(), bytes.size(), replay, error))
        return why = "It is not a replay this program can read (" + error + ").", false;
    const Build rules = replayBuild(replay.header);
    if (rules != build)
        return why = std::string("It was played by the rules of ") + rulesName(rules) + ": watch it with " +
                     rulesName(rules) + ".",
               false;
    // The hash is taken relative to the working folder, so the same replay can be accepted or
    // refused depending on where the program runs.
    if (hashPictures(".") != replay.header.picturesHash)
        return why = "It was recorded with other pictures than those in gfx/.", false;
    return true;
}

void showUnwatchable(HWND window, const std::string& path, const std::string& why) {
    const std::string text = "This replay cannot be watched:\n" + path + "\n\n" + why;
    MessageBoxA(window, text.c_str(), "Quarzo", MB_OK | MB_ICONWARNING);
}

void watchReplay(const Replay& replay, WatchControls& controls, const WatchSetup& setup) {
    // A stop left over from the last watch would end this one before its first step.
    controls.stopAsked = false;
    controls.speed = 1;
    controls.active = true;
    WatchWaits waits(setup.window, controls, setup.pumpMessages);
    ReplayPlayer player(replay, &waits);
    {
        // The inner scope destroys the watched game before the player and waits it relies on, and
        // before active turns false.
        Game watched(setup.build, player.host(), player.clock(), setup.tables);
        if (watched.initialise() == startedResult(setup.build)) {
            setup.showing(&watched);
            setup.log.write("watch started");
            PacedLoop loop(setup.log);
            player.begin(watched);
            while (!player.ended() && !controls.stopAsked) {
                loop.runFrame([&] {
                    if (setup.pumpMessages) setup.pumpMessages();
                    // Speed means more steps per paced frame, not shorter frames: at 4x, four
                    // steps run in each 1/60 s slot. A stop is noticed between steps.
                    for (int step = 0; step < controls.speed && !controls.stopAsked; ++step)
                        if (!player.step(watched)) break;
                });
            }
            const PlaybackResult result = player.result();
            logOutcome(setup.log, result, controls.stopAsked);
            // A negative firstDifference has no frame to name, so no notice is shown.
            if (!result.matched && !controls.stopAsked && result.firstDifference >= 0) {
                // Waits are divided by the speed, so at 4x the 5000 ms notice would last only
                // 1250.
                controls.speed = 1;
                showDifference(watched, result, waits);
            }
            // Cleared while the game still exists, so a repaint is not left with a dangling
            // pointer.
            setup.showing(nullptr);
        } else {
            setup.log.write("watch could not start");
        }
    }
    controls.active = false;
}
