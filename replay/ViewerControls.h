#pragma once

// What the viewer of a replay asks for (speed, pause, a jump, stop) and how
// far the replay has come, shared by the thread that takes the keys and the
// one that plays: every field is set and read atomically.

#include <atomic>
#include <cstdint>
#include <string>

// A replay's frame steps come at 60 a second.
constexpr int64_t WATCH_FRAMES_PER_SECOND = 60;
// The arrow keys jump this far back or ahead.
constexpr int64_t WATCH_JUMP_FRAMES = 10 * WATCH_FRAMES_PER_SECOND;

class ViewerControls {
public:
    // A new replay: 1x, playing, at frame 0 of this many.
    void begin(int64_t totalFrames);
    void end() { watching = false; }
    bool active() const { return watching; }

    // 1, 2 or 4; other speeds are ignored.
    void setSpeed(int speed);
    int speed() const { return chosenSpeed; }
    void togglePause() { pausedNow = !pausedNow; }
    bool paused() const { return pausedNow; }
    void stop() { stopAsked = true; }
    bool stopped() const { return stopAsked; }

    // A jump from where the replay stands (or from the jump already asked
    // for), kept within the replay.
    void jumpBy(int64_t frames);
    void jumpTo(int64_t frame);
    // The frame asked for since the last call, if any.
    bool takeJump(int64_t& frame);
    bool jumpPending() const { return jumpTarget >= 0; }

    void reached(int64_t frame) { frameNow = frame; }
    int64_t frame() const { return frameNow; }
    int64_t totalFrames() const { return frames; }

private:
    int64_t clamp(int64_t frame) const;

    std::atomic<bool> watching{false};
    std::atomic<int> chosenSpeed{1};
    std::atomic<bool> pausedNow{false};
    std::atomic<bool> stopAsked{false};
    std::atomic<int64_t> jumpTarget{-1};
    std::atomic<int64_t> frameNow{0};
    std::atomic<int64_t> frames{0};
};

// "m:ss" of a number of frames.
std::string watchTime(int64_t frames);
// The line over a watched replay: "replay: NAME SCORE  m:ss / m:ss", with
// the speed past 1x and "paused", in the characters the game's font has.
std::string watchStatusLine(const std::string& name, int32_t score, const ViewerControls& controls);
// The line shown for a few seconds at the end: "replay over: SCORE".
std::string watchEndLine(int32_t score);
