/*
 * Holds the viewer's requests in single atomics and words the status lines. A jump waits in
 * jumpTarget, where -1 means none, until the playing thread takes it.
 */
#include "replay/ViewerControls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

void ViewerControls::begin(int64_t totalFrames) {
    frames = totalFrames;
    frameNow = 0;
    chosenSpeed = 1;
    pausedNow = false;
    stopAsked = false;
    jumpTarget = -1;
    // Set last, so a thread that sees active() turn true finds the other fields already reset.
    watching = true;
}

void ViewerControls::setSpeed(int speed) {
    if (speed == 1 || speed == 2 || speed == 4) chosenSpeed = speed;
}

int64_t ViewerControls::clamp(int64_t frame) const { return std::max<int64_t>(0, std::min<int64_t>(frame, frames)); }

// Counts on from a jump still waiting, so quick presses add up: two of +600 at frame 100 ask for
// 700, then 1300, as far as the replay reaches.
void ViewerControls::jumpBy(int64_t delta) {
    const int64_t pending = jumpTarget;
    jumpTo((pending >= 0 ? pending : frameNow.load()) + delta);
}

void ViewerControls::jumpTo(int64_t frame) { jumpTarget = clamp(frame); }

// The exchange reads and clears in one step, so a jump asked for at the same moment is not lost.
bool ViewerControls::takeJump(int64_t& frame) {
    frame = jumpTarget.exchange(-1);
    return frame >= 0;
}

// Part seconds are dropped: 3930 frames are 65 seconds, "1:05".
std::string watchTime(int64_t frames) {
    const long long seconds = frames / WATCH_FRAMES_PER_SECOND;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

namespace {

// A name from a file, in lower case, with what the font cannot show as dots.
std::string shownName(const std::string& name) {
    if (name.empty()) return "no name";
    std::string shown;
    for (const char c : name) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        shown += (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == ' ' ? lower : '.';
    }
    return shown;
}

}  // namespace

std::string watchStatusLine(const std::string& name, int32_t score, const ViewerControls& controls) {
    std::string line = "replay: " + shownName(name) + " " + std::to_string(score) + "  " + watchTime(controls.frame()) +
                       " / " + watchTime(controls.totalFrames());
    if (controls.speed() > 1) line += "  " + std::to_string(controls.speed()) + "x";
    if (controls.paused()) line += "  paused";
    return line;
}

std::string watchEndLine(int32_t score) { return "replay over: " + std::to_string(score); }
