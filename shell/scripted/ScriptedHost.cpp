#include "shell/scripted/ScriptedHost.h"

#include "game/Keys.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

// An arbitrary fixed calendar start, so that seeded runs replay exactly.
constexpr int32_t CALENDAR_START = 1'000'000'000;

}  // namespace

int keyCodeOf(const std::string& name) {
    static const std::map<std::string, int> named = {
        {"space", KEY_SPACE},         {"left", KEY_LEFT},    {"right", KEY_RIGHT}, {"up", KEY_UP},
        {"down", KEY_DOWN},           {"shift", KEY_SHIFT},  {"f8", KEY_F8},       {"enter", KEY_ENTER},
        {"backspace", KEY_BACKSPACE}, {"escape", KEY_ESCAPE}};
    if (auto found = named.find(name); found != named.end()) return found->second;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    return 0;
}

bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string frame, type, key, extra;
        if (!(words >> frame) || frame[0] == '#') continue;
        words >> type >> key;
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
    return static_cast<int64_t>(std::floor(clock.seconds() / frameSeconds + 1e-9));
}

void ScriptedHost::applyHeldKeys() {
    const int64_t frame = currentFrame();
    for (; nextHeld < script.size() && script[nextHeld].frame <= frame; ++nextHeld) {
        const ScriptEvent& event = script[nextHeld];
        if (event.type == ScriptEvent::down) held.insert(event.key);
        if (event.type == ScriptEvent::up) held.erase(event.key);
    }
}

bool ScriptedHost::keyHeld(int virtualKey) {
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

void ScriptedHost::deliverKeys(Game& game) {
    const int64_t frame = currentFrame();
    for (; nextTyped < script.size() && script[nextTyped].frame <= frame; ++nextTyped) {
        const ScriptEvent& event = script[nextTyped];
        if (event.type == ScriptEvent::up) continue;
        game.lastKey = typedKeyCode(static_cast<unsigned long>(event.key));
        game.keyPressed = 1;
    }
}

void ScriptedHost::deliverTimerTicks(Game& game) {
    while (timerRunning && clock.seconds() + 1e-9 >= nextTick) {
        nextTick += 1.0;
        game.countdownTick();
    }
}

void ScriptedHost::sleep(int milliseconds) {
    clock.advance(milliseconds / 1000.0);
    slept += milliseconds;
    if (onWait) onWait();
}

void ScriptedHost::startLevelTimer() {
    timerRunning = true;
    nextTick = clock.seconds() + 1.0;
}

void ScriptedHost::stopLevelTimer() { timerRunning = false; }

int32_t ScriptedHost::calendarTime() { return CALENDAR_START + static_cast<int32_t>(clock.seconds()); }

void ScriptedHost::showError(const char* text) { shownErrors.emplace_back(text); }
