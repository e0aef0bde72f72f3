/*
 * Drives the game's input and time from a frame-stamped script and a fake clock. The parser yields
 * events sorted by frame, and two cursors walk that list independently: one updates the held keys
 * at each poll, the other turns key-downs into typed characters when the driver asks for delivery.
 * Timer ticks and calendar time are worked out from the same clock, which sleep moves on.
 */
#include "shell/scripted/ScriptedHost.h"

#include "game/Keys.h"
#include "shell/scripted/Keyboard.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// An arbitrary fixed calendar start, so that seeded runs replay exactly.
constexpr int32_t CALENDAR_START = 1'000'000'000;

}  // namespace

bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string frame, type, key, extra;
        if (!(words >> frame) || frame[0] == '#') continue;
        words >> type >> key;
        // Digits only and at most 11 of them, so the conversion to a 64-bit frame below cannot
        // overflow or throw.
        const bool wholeNumber =
            !frame.empty() && std::all_of(frame.begin(), frame.end(), ::isdigit) && frame.size() < 12;
        const int code = keyCodeOf(key);
        const bool knownType = type == "down" || type == "up" || type == "press";
        if (!wholeNumber || !knownType || !code || (words >> extra)) {
            error = "line " + std::to_string(number) + ": expected FRAME down|up|press KEY: " + line;
            return false;
        }
        const ScriptEvent::Type kind = type == "down" ? ScriptEvent::down
                                       : type == "up" ? ScriptEvent::up
                                                      : ScriptEvent::press;
        events.push_back({std::stoll(frame), kind, code});
    }
    // Both cursors stop at the first event still in the future, so frames must ascend. Stability
    // keeps events of one frame in script order, so a down then up of the same key ends released.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

ScriptedHost::ScriptedHost(FakeClock& c, double seconds) : clock(c), frameSeconds(seconds) {}

void ScriptedHost::setScript(std::vector<ScriptEvent> events) {
    script = std::move(events);
    nextHeld = nextTyped = 0;
}

// The frame is the fake time in whole frames; sleeps and blocking loops move it on.
int64_t ScriptedHost::currentFrame() const {
    // The small addition absorbs rounding: 0.3 / 0.1 gives 2.9999999999999996, which would floor
    // to frame 2 instead of 3.
    return static_cast<int64_t>(std::floor(clock.seconds() / frameSeconds + 1e-9));
}

void ScriptedHost::applyHeldKeys() {
    const int64_t frame = currentFrame();
    for (; nextHeld < script.size() && script[nextHeld].frame <= frame; ++nextHeld) {
        const ScriptEvent& event = script[nextHeld];
        // A press changes nothing here; it only types.
        if (event.type == ScriptEvent::down) held.insert(event.key);
        if (event.type == ScriptEvent::up) held.erase(event.key);
    }
}

bool ScriptedHost::keyHeld(int virtualKey) {
    // Runs before the script is applied, so events that fall due through the callback count in
    // this very poll.
    if (onWait) onWait();
    applyHeldKeys();
    return held.count(virtualKey) > 0;
}

void ScriptedHost::holdKey(int virtualKey, bool isHeld) {
    if (isHeld)
        held.insert(virtualKey);
    else
        held.erase(virtualKey);
}

void ScriptedHost::deliverKeys() {
    const int64_t frame = currentFrame();
    for (; nextTyped < script.size() && script[nextTyped].frame <= frame; ++nextTyped) {
        const ScriptEvent& event = script[nextTyped];
        if (event.key == KEY_SHIFT && event.type != ScriptEvent::press) typingShifted = event.type == ScriptEvent::down;
        if (event.type == ScriptEvent::up) continue;
        // What the Windows programs get as WM_CHAR; keys that type nothing reach no one.
        const char typed = typedCharacter(characterOf(event.key, typingShifted));
        // A key that types nothing leaves an earlier waiting character in place.
        if (typed) typedKey = typed;
    }
}

char ScriptedHost::nextTypedCharacter() {
    const char typed = typedKey;
    typedKey = 0;
    return typed;
}

int ScriptedHost::dueTicks() {
    int ticks = 0;
    // Started at 5.0 s, the first tick is due at 6.0; an ask at 8.2 returns 3 and leaves the next
    // at 9.0.
    for (; timerRunning && clock.seconds() + 1e-9 >= nextTick; ++ticks) nextTick += 1.0;
    return ticks;
}

int ScriptedHost::levelTimerTicks() { return driverDeliversTicks ? 0 : dueTicks(); }

void ScriptedHost::deliverTimerTicks(const std::function<void()>& tick) {
    driverDeliversTicks = true;
    // The count is taken once, so ticks falling due while these run wait for the next call.
    for (int ticks = dueTicks(); ticks > 0; --ticks) tick();
}

void ScriptedHost::sleep(int milliseconds) {
    clock.advance(milliseconds / 1000.0);
    slept += milliseconds;
    if (onWait) onWait();
}

void ScriptedHost::startLevelTimer() {
    timerRunning = true;
    // A restart discards ticks not yet collected and begins a full second.
    nextTick = clock.seconds() + 1.0;
}

void ScriptedHost::stopLevelTimer() { timerRunning = false; }

int32_t ScriptedHost::calendarTime() { return CALENDAR_START + static_cast<int32_t>(clock.seconds()); }

void ScriptedHost::showError(const char* text) { shownErrors.emplace_back(text); }
