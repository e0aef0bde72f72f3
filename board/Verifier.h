#pragma once

// Playback of submissions, off the threads that answer requests: one thread
// per core, each running one worker process at a time, fed from a queue of
// bounded length. A full queue refuses at once (the caller answers 503).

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
    unsigned threads = 0;   // 0: one per core
    size_t queueLimit = 0;  // submissions waiting, not counting those being played; 0: 8 per thread
    uint64_t memoryBytes = 1ull << 30;
};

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
    Verdict play(const Job& job) const;

    VerifierSettings settings;
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};
