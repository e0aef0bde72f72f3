#pragma once

// Playback in a process of its own: the board's own program, started in its
// worker mode with limits on CPU time and memory set before it runs, so a
// replay that crashes or hangs the game costs one refused submission.

#include "board/PlaybackTime.h"
#include "replay/Player.h"

#include <sched.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WorkerLimits {
    int cpuSeconds = 10;
    uint64_t memoryBytes = 1ull << 30;
    int wallSeconds = 30;
    std::optional<cpu_set_t> cores;  // where the playback may run; unset: wherever the board may
};

struct Verdict {
    enum Kind {
        played,
        unreadable,  // the replay's fault: the worker said why
        crashed,     // the playback died or answered nonsense
        tooLong,     // the playback spent its CPU time
        stalled,     // the wall clock ran out first: the machine is too busy
        killed,      // killed from outside (the out-of-memory killer, a person)
        failed,      // the board could not run a worker: no pipe, no process, no pictures
    } kind = failed;
    PlaybackResult result;
    PlaybackTime time;
    std::string reason;  // for unreadable: the worker's own words
};

// Starts PROGRAM worker --pictures DIR, writes the replay to it and reads its verdict.
Verdict runWorker(const std::string& program, const std::string& picturesDir, const std::vector<uint8_t>& replay,
                  const WorkerLimits& limits);

// The worker side: reads a replay on stdin, plays it in the folder of
// pictures and prints its result as one JSON line. Exit 0 played, 2 unreadable,
// 3 when the board's own pictures fail it.
int workerMain(const std::string& picturesDir);

// The CPU time a playback of so many frames may take, with a wide margin:
// playback runs hundreds of times faster than the game.
int cpuSecondsFor(uint32_t frames);
