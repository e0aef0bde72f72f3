#include "board/Worker.h"

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PackedFile.h"
#include "replay/Rules.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A verdict with the time at every checkpoint of a three-hour game.
constexpr size_t MAX_OUTPUT = 1 << 20;
constexpr int EXIT_UNREADABLE = 2;
constexpr int EXIT_BOARD_FAILED = 3;
// Between fork and exec: the limits or the pipes could not be set, or the program not run.
constexpr int EXIT_NOT_STARTED = 126;
constexpr int EXIT_NOT_FOUND = 127;

struct Pipe {
    int read = -1, write = -1;
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
};

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// In the child between fork and exec only async-signal-safe calls: the
// arguments were made before the fork.
[[noreturn]] void becomeWorker(const Pipe& in, const Pipe& out, int nullFd, char* const argv[],
                               const WorkerLimits& limits) {
    const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds);
    const rlimit cpuLimit{cpu, cpu + 1};
    const rlimit memoryLimit{limits.memoryBytes, limits.memoryBytes};
    const rlimit noCores{0, 0};
    // Playback is batch work: the threads answering requests come first.
    setpriority(PRIO_PROCESS, 0, 10);
    if (setrlimit(RLIMIT_CPU, &cpuLimit) != 0 || setrlimit(RLIMIT_AS, &memoryLimit) != 0 ||
        setrlimit(RLIMIT_CORE, &noCores) != 0 ||
        (limits.cores && sched_setaffinity(0, sizeof *limits.cores, &*limits.cores) != 0))
        _exit(EXIT_NOT_STARTED);
    if (dup2(in.read, 0) < 0 || dup2(out.write, 1) < 0 || dup2(nullFd, 2) < 0) _exit(EXIT_NOT_STARTED);
    // The server's sockets and files stay with the server.
    close_range(3, ~0u, 0);
    execv(argv[0], argv);
    _exit(EXIT_NOT_FOUND);
}

// A worker that stops reading its input makes the next write fail with
// EPIPE; the signal that comes with it is held for this thread and taken
// back, whatever the rest of the program does with SIGPIPE.
class QuietPipe {
public:
    QuietPipe() {
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    }
    ~QuietPipe() {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {}
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

private:
    sigset_t pipeSignal, before;
};

// Feeds the input and gathers the output until the worker closes it or the
// wall clock runs out.
bool exchange(int inFd, int outFd, const std::vector<uint8_t>& input, std::string& output,
              std::chrono::steady_clock::time_point deadline) {
    QuietPipe quiet;
    if (inFd >= 0) fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
    size_t written = 0;
    if (input.empty()) closeFd(inFd);
    for (;;) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            closeFd(inFd);
            return false;
        }
        const int ready = poll(fds, inFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) closeFd(inFd);
            if (written == input.size()) closeFd(inFd);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            const ssize_t n = read(outFd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
            if (n > 0 && output.size() < MAX_OUTPUT) output.append(buffer, static_cast<size_t>(n));
        }
    }
    closeFd(inFd);
    return true;
}

nlohmann::json timeJson(const PlaybackTime& time) {
    nlohmann::json checkpoints = nlohmann::json::array();
    for (const TimedCheckpoint& c : time.checkpoints) checkpoints.push_back({c.frame, c.played, c.credited});
    return {{"played", time.played},
            {"credited", time.credited},
            {"playEnd", time.playEndFrame},
            {"pauses", time.pauses},
            {"levelTimerHeld", time.levelTimerHeld},
            {"checkpoints", checkpoints}};
}

PlaybackTime readTime(const nlohmann::json& json) {
    PlaybackTime time;
    time.played = json.at("played").get<double>();
    time.credited = json.at("credited").get<double>();
    time.playEndFrame = json.at("playEnd").get<int64_t>();
    time.pauses = json.at("pauses").get<int>();
    time.levelTimerHeld = json.at("levelTimerHeld").get<bool>();
    for (const nlohmann::json& c : json.at("checkpoints"))
        time.checkpoints.push_back({c.at(0).get<int64_t>(), c.at(1).get<double>(), c.at(2).get<double>()});
    return time;
}

Verdict readVerdict(int status, const std::string& output, bool inTime) {
    Verdict verdict;
    if (!inTime) return verdict.kind = Verdict::stalled, verdict;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        verdict.kind = signal == SIGXCPU ? Verdict::tooLong : signal == SIGKILL ? Verdict::killed : Verdict::crashed;
        return verdict;
    }
    verdict.kind = Verdict::crashed;
    if (!WIFEXITED(status)) return verdict;
    const int code = WEXITSTATUS(status);
    if (code == EXIT_BOARD_FAILED || code == EXIT_NOT_STARTED || code == EXIT_NOT_FOUND)
        return verdict.kind = Verdict::failed, verdict;
    const nlohmann::json result = nlohmann::json::parse(output, nullptr, false);
    if (!result.is_object()) return verdict;
    if (WEXITSTATUS(status) == EXIT_UNREADABLE && result.contains("error") && result["error"].is_string()) {
        verdict.kind = Verdict::unreadable;
        verdict.reason = result["error"];
        return verdict;
    }
    if (WEXITSTATUS(status) != 0) return verdict;
    try {
        verdict.result.matched = result.at("matched").get<bool>();
        verdict.result.score = result.at("score").get<int32_t>();
        verdict.result.level = result.at("level").get<int32_t>();
        verdict.result.frames = result.at("frames").get<int64_t>();
        verdict.result.firstDifference = result.at("firstDifference").get<int64_t>();
        verdict.time = readTime(result.at("time"));
        verdict.kind = Verdict::played;
    } catch (const nlohmann::json::exception&) {
        verdict.kind = Verdict::crashed;
    }
    return verdict;
}

}  // namespace

int cpuSecondsFor(uint32_t frames) { return 5 + static_cast<int>(frames / 5000); }

Verdict runWorker(const std::string& program, const std::string& picturesDir, const std::vector<uint8_t>& replay,
                  const WorkerLimits& limits) {
    std::vector<std::string> arguments = {program, "worker", "--pictures", picturesDir};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    Pipe in, out;
    const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullFd < 0 || !in.open() || !out.open()) {
        closeFd(in.read), closeFd(in.write), closeFd(out.read), closeFd(out.write);
        if (nullFd >= 0) close(nullFd);
        return Verdict{};
    }
    const pid_t pid = fork();
    if (pid == 0) becomeWorker(in, out, nullFd, argv.data(), limits);
    close(nullFd);
    closeFd(in.read);
    closeFd(out.write);
    if (pid < 0) {
        closeFd(in.write), closeFd(out.read);
        return Verdict{};  // failed: the board's own trouble
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
    const bool inTime = exchange(in.write, out.read, replay, output, deadline);
    closeFd(out.read);
    if (!inTime) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return readVerdict(status, output, inTime);
}

int workerMain(const std::string& picturesDir) {
    auto say = [](const nlohmann::json& result, int code) {
        std::printf("%s\n", result.dump().c_str());
        return code;
    };
    std::vector<uint8_t> bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > MAX_REPLAY_FILE_BYTES) return say({{"error", "too large for a replay"}}, EXIT_UNREADABLE);
    }
    Replay replay;
    std::string error;
    if (!readReplay(bytes.data(), bytes.size(), replay, error)) return say({{"error", error}}, EXIT_UNREADABLE);
    if (chdir(picturesDir.c_str()) != 0) return say({{"error", "the pictures cannot be read"}}, EXIT_BOARD_FAILED);
    ReplayPlayer player(replay);
    TimedPlayback timed(player, replay.header);
    const Build build = replayBuild(replay.header);
    Game game(build, timed.host(), timed.clock(), [&] { return timed.makeSurfaceTable(build); });
    if (game.initialise() != startedResult(build))
        return say({{"error", "the game cannot start with the board's pictures"}}, EXIT_BOARD_FAILED);
    static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
    const PlaybackResult result = timed.play(game);
    return say({{"matched", result.matched},
                {"score", result.score},
                {"level", result.level},
                {"frames", result.frames},
                {"firstDifference", result.firstDifference},
                {"time", timeJson(timed.time())}},
               0);
}
