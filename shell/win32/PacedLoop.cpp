/*
 * Creates the counter only when logging is enabled; runFrame tests that pointer.
 */
#include "shell/win32/PacedLoop.h"

PacedLoop::PacedLoop(FrameLog& frameLog) : pacer(clock), log(frameLog) {
    if (log.enabled()) counter = std::make_unique<FrameCounter>(clock);
}
