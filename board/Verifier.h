#pragma once

// Playback of submissions, off the threads that answer requests: by default
// one thread per core the board may run on, less one core kept for answering
// requests where there are more than two, each keeping one worker process
// (on the other cores) for game after game, fed from a queue of bounded length. A full
// queue refuses at once (the caller answers 503).

#include "board/Worker.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct VerifierSettings {
    std::string program;  // the board's own program, for its worker mode
    std::string picturesDir;
    unsigned threads = 0;   // 0: as defaultPlaybacks(), on all cores but one
    size_t queueLimit = 0;  // submissions waiting, not counting those being played; 0: 8 per thread
    uint64_t memoryBytes = 1ull << 30;
};

// Playbacks at once by default on so many cores: all but one where there
// are more than two.
unsigned defaultPlaybacks(unsigned cores);

class Verifier {
public:
    explicit Verifier(const VerifierSettings& settings);
    ~Verifier();

    // Empty when the queue is full.
    std::optional<std::future<Verdict>> enqueue(std::vector<uint8_t> replay, uint32_t frames);
    unsigned threadCount() const { return static_cast<unsigned>(threads.size()); }

private:
    struct Job {
        std::vector<uint8_t> replay;
        uint32_t frames = 0;
        std::promise<Verdict> verdict;
    };
    void run();
    Verdict play(const Job& job, WorkerProcess& worker) const;

    VerifierSettings settings;
    std::optional<cpu_set_t> playbackCores;
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};
