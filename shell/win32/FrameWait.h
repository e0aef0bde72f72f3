#pragma once

// Waits for a frame boundary precisely: on a high-resolution waitable timer
// where Windows has one, else on Sleep with a 1 ms timer period; either way
// the last fraction of a millisecond is spun off on the performance counter.

#include <windows.h>

class FrameWait {
public:
    FrameWait();
    ~FrameWait();
    FrameWait(const FrameWait&) = delete;
    FrameWait& operator=(const FrameWait&) = delete;

    void wait(double seconds);

private:
    HANDLE timer = nullptr;
    bool periodRaised = false;
    LONGLONG frequency = 0;
};
