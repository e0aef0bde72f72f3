#pragma once

// Playback in processes of their own: the board's own program in its worker
// mode, started once and kept for game after game, each game under a CPU
// time and a wall-clock limit and the process under a memory limit, so a
// replay that crashes or hangs the game costs one refused submission and a
// fresh process.

#include "board/PlaybackTime.h"
#include "replay/Player.h"

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WorkerLimits {
    int cpuSeconds = 10;  // this game's
    int wallSeconds = 30;
    uint64_t memoryBytes = 1ull << 30;  // the process's, from its start
    std::optional<cpu_set_t> cores;     // where the process runs; unset: wherever the board may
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

// One worker process, PROGRAM worker --pictures DIR, started at its first
// game (posix_spawn: nothing of the server's runs in between) and again after
// any game it did not answer: a crash, a limit, a stall, nonsense. A thread
// of its own plays one game at a time on it.
class WorkerProcess {
public:
    WorkerProcess(std::string program, std::string picturesDir);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    Verdict play(const std::vector<uint8_t>& replay, const WorkerLimits& limits);
    pid_t pid() const { return child; }

private:
    bool start(const WorkerLimits& limits);
    bool limitCpu(int seconds);
    // Kills the process (if it still runs) and reaps it: its wait status.
    int end();

    std::string program, picturesDir;
    pid_t child = 0;
    int toWorker = -1, fromWorker = -1;
    WorkerLimits startedWith;
};

// The worker side: reads games from stdin, each a line with its length in
// bytes and then the replay, plays each in the folder of pictures and prints
// its result as one JSON line, until stdin ends.
int workerMain(const std::string& picturesDir);

// The CPU time a playback of so many frames may take, with a wide margin:
// playback runs hundreds of times faster than the game.
int cpuSecondsFor(uint32_t frames);
