/*
 * Waits in two stages: a coarse sleep on the timer or Sleep, then a spin on the performance
 * counter up to the deadline.
 */
#include "shell/win32/FrameWait.h"

#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// What Sleep may overshoot by with a 1 ms period: that much is left to spin.
constexpr double SLEEP_SLACK_SECONDS = 0.002;

LONGLONG performanceCounter() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

}  // namespace

FrameWait::FrameWait() {
    LARGE_INTEGER value;
    frequency = QueryPerformanceFrequency(&value) ? value.QuadPart : 0;
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // Without the timer, Sleep needs the finer period; periodRaised records success so the
    // destructor undoes it exactly once.
    if (!timer) periodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
}

FrameWait::~FrameWait() {
    if (timer) CloseHandle(timer);
    if (periodRaised) timeEndPeriod(1);
}

void FrameWait::wait(double seconds) {
    if (seconds <= 0) return;
    // With no counter to spin on, Sleep alone waits, in whole milliseconds.
    if (frequency <= 0) {
        Sleep(static_cast<DWORD>(seconds * 1000));
        return;
    }
    // Fixed before sleeping, so time slept counts towards the wait.
    const LONGLONG deadline = performanceCounter() + static_cast<LONGLONG>(seconds * static_cast<double>(frequency));
    if (timer) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(seconds * 1e7);  // relative, in 100 ns units
        // If setting the timer fails, the loop below spins the whole wait.
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) WaitForSingleObject(timer, INFINITE);
    } else if (seconds > SLEEP_SLACK_SECONDS) {
        // A 10.5 ms wait sleeps 8 ms and leaves the rest to spin.
        Sleep(static_cast<DWORD>((seconds - SLEEP_SLACK_SECONDS) * 1000));
    }
    while (performanceCounter() < deadline) SwitchToThread();
}
