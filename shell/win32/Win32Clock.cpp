/*
 * Supplies the frame timer with performance counter readings and a millisecond clock.
 */
#include "shell/win32/Win32Clock.h"

#include <windows.h>
#include <mmsystem.h>

bool Win32Clock::performanceFrequency(int64_t& frequency) {
    LARGE_INTEGER value;
    // On failure frequency keeps its old value.
    if (!QueryPerformanceFrequency(&value)) return false;
    frequency = value.QuadPart;
    return true;
}

int64_t Win32Clock::performanceCounter() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

// Wraps to zero after 2^32 ms, about 49.7 days.
uint32_t Win32Clock::milliseconds() { return timeGetTime(); }
