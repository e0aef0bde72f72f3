#include "board/LevelTimer.h"

#include <limits>

namespace {
constexpr double NOT_YET = std::numeric_limits<double>::infinity();
}

void LevelTimerCheck::clockRead(double seconds) {
    now = seconds;
    if (startPending) startBefore = now, startPending = false;
    if (stopPending) stopBefore = now, stopPending = false;
    for (const Tick& tick : pending) judge(tick, now);
    pending.clear();
    // A running timer owes every tick due by now.
    if (running && tickDue(now)) broken = true;
}

void LevelTimerCheck::started() {
    running = everStarted = true;
    ticks = 0;
    startAfter = now;
    startBefore = NOT_YET;
    startPending = true;
    pending.clear();
}

void LevelTimerCheck::stopped() {
    if (!running) return;
    running = false;
    stopBefore = NOT_YET;
    stopPending = true;
}

void LevelTimerCheck::ticked() {
    if (!everStarted) {
        broken = true;
        return;
    }
    pending.push_back({++ticks, now});
}

// Tick k came between its two readings, the start between its own: some
// pair of moments k seconds apart, within the rules, must fit. A stopped
// timer's ticks were queued before the stop.
void LevelTimerCheck::judge(const Tick& tick, double before) {
    const double earliest = tick.number - rules.early;
    const double latest = tick.number * (1 + rules.drift) + rules.late;
    if (before - startAfter < earliest || tick.after - startBefore > latest) broken = true;
    if (!running && !stopPending && tick.after > stopBefore + rules.late) broken = true;
}

// The next tick should have come by now, however late the rules let it be.
bool LevelTimerCheck::tickDue(double at) const {
    const int next = ticks + 1;
    return at - startBefore > next * (1 + rules.drift) + rules.late;
}

bool LevelTimerCheck::held() {
    for (const Tick& tick : pending) judge(tick, NOT_YET);
    pending.clear();
    return !broken;
}
