#pragma once

// A program's frame loop: one frame each 1/60 s on the loop's own schedule,
// and, when the frame log is on, a line a second in it telling the frames
// shown and their times.

#include "core/FrameCounter.h"
#include "core/FramePacer.h"
#include "shell/win32/FrameLog.h"
#include "shell/win32/FrameWait.h"
#include "shell/win32/Win32Clock.h"

#include <memory>

class PacedLoop {
public:
    explicit PacedLoop(FrameLog& log);

    // Runs one frame, then waits for the next boundary.
    template <class Step>
    void runFrame(Step step) {
        if (counter) log.write(counter->frameStarted());
        step();
        if (counter) counter->frameEnded();
        if (!shownOne) log.mark("first frame");
        shownOne = true;
        wait.wait(pacer.secondsToNextFrame());
    }

private:
    Win32Clock clock;
    FramePacer pacer;
    FrameWait wait;
    FrameLog& log;
    std::unique_ptr<FrameCounter> counter;
    bool shownOne = false;
};
