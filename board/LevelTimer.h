#pragma once

// The gdi program's level timer held to the tape's clock, as the calendar
// is. A window timer of one second ticks k times k seconds after it was
// started, a little late at worst (each interval rounds up to the system's
// timer resolution), and never while stopped, but for ticks already queued
// when the stop came. Every event is seen by the game between two clock
// readings, so it is placed anywhere between them. Tick records the timer
// could not have sent are a level whose length the player chose.

#include <vector>

struct LevelTimerRules {
    double early = 0.25;  // seconds a tick may come before its second (clocks' different steps)
    double late = 0.5;    // seconds a tick may come after it, and a stopped timer's queued ticks
    double drift = 0.02;  // and this much of the time since the start (rounding, coalesced ticks)
};

class LevelTimerCheck {
public:
    explicit LevelTimerCheck(const LevelTimerRules& rules = {}) : rules(rules) {}

    void clockRead(double seconds);
    void started();
    void stopped();
    void ticked();
    // After the last event: false when a tick came out of its time, or one was withheld.
    bool held();

private:
    struct Tick {
        int number;  // since the start
        double after;
    };
    void judge(const Tick& tick, double before);
    bool tickDue(double now) const;

    LevelTimerRules rules;
    double now = 0;  // the latest clock reading
    bool running = false;
    bool everStarted = false;
    int ticks = 0;  // since the start
    double startAfter = 0, startBefore = 0;
    bool startPending = false;
    double stopBefore = 0;
    bool stopPending = false;
    std::vector<Tick> pending;  // ticks seen since the latest reading
    bool broken = false;
};
