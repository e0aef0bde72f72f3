#include "board/Verifier.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* kindName(Verdict::Kind kind) {
    switch (kind) {
        case Verdict::killed: return "was killed from outside";
        case Verdict::crashed: return "crashed";
        case Verdict::stalled: return "ran out of time on a busy machine";
        case Verdict::failed: return "could not start";
        default: return "ended";
    }
}

// The cores the board may run on, as its host or container pinned it.
cpu_set_t usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) == 0)
        for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core) CPU_SET(core, &cores);
    return cores;
}

// The same cores but the highest, kept for answering requests.
cpu_set_t allButOne(cpu_set_t cores) {
    for (int core = CPU_SETSIZE - 1; core >= 0; --core) {
        if (!CPU_ISSET(core, &cores)) continue;
        CPU_CLR(core, &cores);
        break;
    }
    return cores;
}

}  // namespace

unsigned defaultPlaybacks(unsigned cores) { return cores > 2 ? cores - 1 : std::max(1u, cores); }

Verifier::Verifier(const VerifierSettings& given) : settings(given) {
    const cpu_set_t cores = usableCores();
    const unsigned coreCount = static_cast<unsigned>(CPU_COUNT(&cores));
    if (!settings.threads && coreCount > 2) playbackCores = allButOne(cores);
    const unsigned count = settings.threads ? settings.threads : defaultPlaybacks(coreCount);
    if (!settings.queueLimit) settings.queueLimit = 8 * count;
    for (unsigned i = 0; i < count; ++i) threads.emplace_back([this] { run(); });
}

Verifier::~Verifier() {
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    ready.notify_all();
    for (std::thread& thread : threads) thread.join();
}

std::optional<std::future<Verdict>> Verifier::enqueue(std::vector<uint8_t> replay, uint32_t frames) {
    std::lock_guard<std::mutex> held(lock);
    if (jobs.size() >= settings.queueLimit) return std::nullopt;
    jobs.push_back(Job{std::move(replay), frames, {}});
    auto future = jobs.back().verdict.get_future();
    ready.notify_one();
    return future;
}

// A playback that did not finish for a reason that may pass (killed from
// outside, a crash, a machine too busy, the board's own trouble) is played
// once more, on a fresh worker, so a genuine game is neither lost nor
// doubled: only a replay that crashes twice is held against it.
Verdict Verifier::play(const Job& job, WorkerProcess& worker) const {
    WorkerLimits limits;
    limits.cpuSeconds = cpuSecondsFor(job.frames);
    limits.wallSeconds = 2 * limits.cpuSeconds + 10;
    limits.memoryBytes = settings.memoryBytes;
    limits.cores = playbackCores;
    Verdict verdict = worker.play(job.replay, limits);
    if (verdict.kind == Verdict::killed || verdict.kind == Verdict::crashed || verdict.kind == Verdict::stalled ||
        verdict.kind == Verdict::failed) {
        std::fprintf(stderr, "quarzo-board: a playback %s; playing it again\n", kindName(verdict.kind));
        verdict = worker.play(job.replay, limits);
    }
    return verdict;
}

// Each thread keeps its worker process from game to game.
void Verifier::run() {
    WorkerProcess worker(settings.program, settings.picturesDir);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> held(lock);
            ready.wait(held, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job.verdict.set_value(play(job, worker));
    }
}
