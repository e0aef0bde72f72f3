/*
 * Plays replays in a child process and turns whatever comes back, an answer line or a death, into
 * a Verdict. On the server's side WorkerProcess::play reuses or starts the child, moves its CPU
 * limit on, and sends the replay's length and bytes while waiting for one line of JSON. On the
 * child's side workerMain reads that same form from stdin, has playOne play it and prints the
 * line. The two sides must agree on the length line, the exit codes and the JSON fields. A child
 * that has been reaped is forgotten at once, and the next game starts another.
 */
#include "board/Worker.h"

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PackedFile.h"
#include "replay/Rules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A verdict with the time at every checkpoint of a three-hour game.
constexpr size_t MAX_OUTPUT = 1 << 20;
// These three travel in the answer's "exit" field, where verdictOf reads them; 126 and 127 below
// are looked for only in the wait status of a process that ended without answering.
constexpr int EXIT_PLAYED = 0;
constexpr int EXIT_UNREADABLE = 2;
constexpr int EXIT_BOARD_FAILED = 3;
// The program could not be run.
constexpr int EXIT_NOT_STARTED = 126;
constexpr int EXIT_NOT_FOUND = 127;
constexpr int PLAYBACK_NICENESS = 10;  // playback is batch work: the threads answering requests come first

struct Pipe {
    int read = -1, write = -1;
    bool open() {
        int fds[2];
        // Close-on-exec keeps these ends out of workers that other threads start meanwhile: a copy
        // held there would keep this pipe open after its owner had closed it.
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
        // Drained before the old mask returns, since a SIGPIPE still pending would be delivered as
        // soon as it is unblocked. The zero timeout makes this a look, not a wait.
        while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {}
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

private:
    sigset_t pipeSignal, before;
};

enum class Exchange { answered, ended, late };

// Feeds the game to the worker and reads its one line of answer, until the
// worker closes its output or the wall clock runs out.
Exchange exchange(int inFd, int outFd, const std::string& input, std::string& line,
                  std::chrono::steady_clock::time_point deadline) {
    QuietPipe quiet;
    size_t written = 0;
    bool writing = true;
    for (;;) {
        // Looked for before the deadline is checked, so an answer that came with the last read
        // counts even if time ran out meanwhile.
        const size_t end = line.find('\n');
        if (end != std::string::npos) return line.resize(end), Exchange::answered;
        pollfd fds[2] = {{outFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return Exchange::late;
        // Once writing is over the input pipe is left out, or its being writable or broken would
        // wake poll at once on each turn. A wait lasts at most a second before the deadline is
        // looked at again.
        const int ready = poll(fds, writing ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) return Exchange::ended;
        if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // A failed write ends the writing but not the exchange: a worker may refuse a game
            // from its length line alone, and its answer is still to be read.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) writing = false;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            const ssize_t n = read(outFd, buffer, sizeof buffer);
            // End of output before a newline: a partial line is thrown away, and the caller judges
            // by how the process ended.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return Exchange::ended;
            // Past the limit the output is still read but dropped, so a worker that floods its
            // pipe cannot grow the server's memory.
            if (n > 0 && line.size() < MAX_OUTPUT) line.append(buffer, static_cast<size_t>(n));
        }
    }
}

nlohmann::json timeJson(const PlaybackTime& time) {
    nlohmann::json checkpoints = nlohmann::json::array();
    // Each checkpoint is an array of three, not an object; readTime takes them back by position,
    // so the order must match there.
    for (const TimedCheckpoint& c : time.checkpoints) checkpoints.push_back({c.frame, c.played, c.credited});
    return {{"played", time.played},
            {"credited", time.credited},
            {"playEnd", time.playEndFrame},
            {"pauses", time.pauses},
            {"levelTimerHeld", time.levelTimerHeld},
            {"checkpoints", checkpoints}};
}

// A missing field or a wrong type throws a JSON exception, which verdictOf catches and counts as a
// crash.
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

// The worker's answer to one game.
Verdict verdictOf(const std::string& line) {
    Verdict verdict;
    verdict.kind = Verdict::crashed;
    // Without exceptions, a line that is no JSON parses to a discarded value, which is not an
    // object and so leaves the verdict at crashed.
    const nlohmann::json result = nlohmann::json::parse(line, nullptr, false);
    if (!result.is_object() || !result.contains("exit") || !result["exit"].is_number_integer()) return verdict;
    const int code = result["exit"].get<int>();
    if (code == EXIT_BOARD_FAILED) return verdict.kind = Verdict::failed, verdict;
    if (code == EXIT_UNREADABLE && result.contains("error") && result["error"].is_string()) {
        verdict.kind = Verdict::unreadable;
        verdict.reason = result["error"];
        return verdict;
    }
    if (code != EXIT_PLAYED) return verdict;
    try {
        verdict.result.matched = result.at("matched").get<bool>();
        verdict.result.score = result.at("score").get<int32_t>();
        verdict.result.level = result.at("level").get<int32_t>();
        verdict.result.frames = result.at("frames").get<int64_t>();
        verdict.result.firstDifference = result.at("firstDifference").get<int64_t>();
        verdict.time = readTime(result.at("time"));
        // Set last, once all fields have been read: an answer that lacks one never passes as
        // played.
        verdict.kind = Verdict::played;
    } catch (const nlohmann::json::exception&) {
        verdict.kind = Verdict::crashed;
    }
    return verdict;
}

// How a worker that ended without answering ended.
Verdict verdictOfEnd(int status) {
    Verdict verdict;
    verdict.kind = Verdict::crashed;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        verdict.kind = signal == SIGXCPU ? Verdict::tooLong : signal == SIGKILL ? Verdict::killed : Verdict::crashed;
    } else if (WIFEXITED(status) &&
               (WEXITSTATUS(status) == EXIT_NOT_STARTED || WEXITSTATUS(status) == EXIT_NOT_FOUND)) {
        verdict.kind = Verdict::failed;
    }
    return verdict;
}

// CPU and wall seconds are left out because they are set anew for each game; memory and cores are
// fixed when the process starts, so a change in them needs a new one.
bool sameLimits(const WorkerLimits& a, const WorkerLimits& b) {
    return a.memoryBytes == b.memoryBytes && a.cores.has_value() == b.cores.has_value() &&
           (!a.cores || CPU_EQUAL(&*a.cores, &*b.cores));
}

// The worker's side of one game: its answer as the JSON line it prints.
nlohmann::json playOne(const std::vector<uint8_t>& bytes, bool picturesReadable) {
    Replay replay;
    std::string error;
    // Read before the pictures are considered, so a damaged replay is reported as unreadable even
    // where the board's own folder is at fault too.
    if (!readReplay(bytes.data(), bytes.size(), replay, error)) return {{"exit", EXIT_UNREADABLE}, {"error", error}};
    if (!picturesReadable) return {{"exit", EXIT_BOARD_FAILED}, {"error", "the pictures cannot be read"}};
    ReplayPlayer player(replay);
    TimedPlayback timed(player, replay.header);
    const Build build = replayBuild(replay.header);
    Game game(build, timed.host(), timed.clock(), [&] { return timed.makeSurfaceTable(build); });
    if (game.initialise() != startedResult(build))
        return {{"exit", EXIT_BOARD_FAILED}, {"error", "the game cannot start with the board's pictures"}};
    static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
    const PlaybackResult result = timed.play(game);
    return {{"exit", EXIT_PLAYED},           {"matched", result.matched}, {"score", result.score},
            {"level", result.level},         {"frames", result.frames},   {"firstDifference", result.firstDifference},
            {"time", timeJson(timed.time())}};
}

// A game's length line: decimal digits, at most a replay file's bytes.
bool readLength(const char* line, size_t& length) {
    length = 0;
    size_t digits = 0;
    for (; line[digits] >= '0' && line[digits] <= '9'; ++digits) {
        length = length * 10 + static_cast<size_t>(line[digits] - '0');
        // Checked after each digit, so the length cannot overflow however many digits follow.
        // "123\n" gives 123; an empty line, "12x\n" or a line cut off before its newline is
        // refused.
        if (length > MAX_REPLAY_FILE_BYTES) return false;
    }
    return digits > 0 && std::strcmp(line + digits, "\n") == 0;
}

}  // namespace

// A three-hour game at 60 frames a second has 648000 frames: 648000 / 5000 rounds down to 129, so
// it gets 134 seconds.
int cpuSecondsFor(uint32_t frames) { return 5 + static_cast<int>(frames / 5000); }

WorkerProcess::WorkerProcess(std::string program, std::string picturesDir)
    : program(std::move(program)), picturesDir(std::move(picturesDir)) {}

WorkerProcess::~WorkerProcess() { end(); }

int WorkerProcess::end() {
    closeFd(toWorker);
    closeFd(fromWorker);
    // Must come before the kill: a process id of 0 would signal the server's whole process group.
    if (!child) return 0;
    kill(child, SIGKILL);  // no effect on one that has ended already: its own status stays
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    child = 0;
    return status;
}

// The process starts with the signals the server holds back or ignores as
// they are by default, and nothing of the server's open beyond its pipes.
// Its memory, cores and priority are set before it is given a game.
bool WorkerProcess::start(const WorkerLimits& limits) {
    Pipe in, out;
    if (!in.open() || !out.open()) {
        closeFd(in.read), closeFd(in.write), closeFd(out.read);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Comes after the two copies, since it closes the original pipe ends as well. The copies at 0
    // and 1 do not inherit close-on-exec and so outlive the exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, restored;
    sigemptyset(&none);
    sigemptyset(&restored);
    // Ignored signals stay ignored across an exec. SIGXCPU in particular must have its default
    // action, because dying of it is how verdictOfEnd recognises a playback that spent its CPU
    // time.
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGXCPU}) sigaddset(&restored, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &restored);
    // Without these flags the mask and the defaults set above would not be applied.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> arguments = {program, "worker", "--pictures", picturesDir};
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, which must stay unchanged until posix_spawn
    // returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The server gives up its copies of the worker's ends. If it kept out.write, its reads would
    // never see the end of output when the worker dies.
    closeFd(in.read);
    closeFd(out.write);
    if (spawned != 0) {
        closeFd(in.write), closeFd(out.read);
        return false;
    }
    // Recorded before the limits are set, so that end() can kill and reap the process if one of
    // them fails.
    child = pid;
    toWorker = in.write;
    fromWorker = out.read;
    // A replay can be larger than the pipe holds. A blocking write would hang on a worker that
    // does not read, and the deadline would never be checked.
    fcntl(toWorker, F_SETFL, fcntl(toWorker, F_GETFL) | O_NONBLOCK);
    startedWith = limits;
    const rlimit memory{limits.memoryBytes, limits.memoryBytes};
    const rlimit noCores{0, 0};
    if (prlimit(child, RLIMIT_AS, &memory, nullptr) != 0 || prlimit(child, RLIMIT_CORE, &noCores, nullptr) != 0 ||
        setpriority(PRIO_PROCESS, static_cast<id_t>(child), PLAYBACK_NICENESS) != 0 ||
        (limits.cores && sched_setaffinity(child, sizeof *limits.cores, &*limits.cores) != 0))
        return end(), false;
    return true;
}

// The CPU time the process has spent, and this game's share on top.
bool WorkerProcess::limitCpu(int seconds) {
    clockid_t cpuClock;
    timespec used{};
    rlimit limit{};
    if (clock_getcpuclockid(child, &cpuClock) != 0 || clock_gettime(cpuClock, &used) != 0 ||
        prlimit(child, RLIMIT_CPU, nullptr, &limit) != 0)
        return false;
    // The kernel counts CPU time over the process's whole life, so the limit moves on with each
    // game. The 1 makes up for the dropped fraction: with 40.7 seconds used and 15 granted it is
    // 56, which leaves 15.3.
    const rlim_t soft = static_cast<rlim_t>(used.tv_sec) + 1 + static_cast<rlim_t>(seconds);
    // Only the soft limit moves. Lowering the hard one would stop an unprivileged server from
    // raising the limit for the next game.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? soft : std::min(soft, limit.rlim_max);
    return prlimit(child, RLIMIT_CPU, &limit, nullptr) == 0;
}

Verdict WorkerProcess::play(const std::vector<uint8_t>& replay, const WorkerLimits& limits) {
    if (child && !sameLimits(limits, startedWith)) end();
    // One that ended while it waited (killed from outside) fails the game it is given, as it would have mid-game.
    int status = 0;
    if (child && waitpid(child, &status, WNOHANG) == child) {
        // waitpid has already reaped this process and its id may be reused, so it is cleared
        // first; end() then closes the pipes without signalling anyone.
        child = 0;
        end();
        return verdictOfEnd(status);
    }
    if (!child && !start(limits)) return Verdict{};  // failed: the board's own trouble
    if (!limitCpu(limits.cpuSeconds)) return end(), Verdict{};
    std::string input = std::to_string(replay.size()) + "\n";
    input.append(replay.begin(), replay.end());
    std::string line;
    // The wall clock starts once the process is ready and covers sending the game as well as
    // playing it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
    switch (exchange(toWorker, fromWorker, input, line, deadline)) {
        case Exchange::answered: {
            const Verdict verdict = verdictOf(line);
            // A worker that answered nonsense, or cannot play at all, is not trusted with another game.
            if (verdict.kind == Verdict::crashed || verdict.kind == Verdict::failed) end();
            return verdict;
        }
        case Exchange::ended: return verdictOfEnd(end());
        // The wait status is ignored here: it would normally show end()'s own SIGKILL and read as
        // killed from outside.
        case Exchange::late: end(); break;
    }
    Verdict stalled;
    stalled.kind = Verdict::stalled;
    return stalled;
}

int workerMain(const std::string& picturesDir) {
    // A failure is kept rather than ending the process, so that each readable game gets an answer
    // naming the board's trouble.
    const bool picturesReadable = chdir(picturesDir.c_str()) == 0;
    for (;;) {
        char line[32];
        size_t length = 0;
        if (!std::fgets(line, sizeof line, stdin)) return 0;
        if (!readLength(line, length)) {
            std::printf("%s\n",
                        nlohmann::json{{"exit", EXIT_UNREADABLE}, {"error", "too large for a replay"}}.dump().c_str());
            // Once a length cannot be read, the start of the next game cannot be found in the
            // stream either, so the worker stops.
            return EXIT_UNREADABLE;
        }
        std::vector<uint8_t> bytes(length);
        // Fewer bytes than announced mean the input ended mid-game, so there is nothing whole to
        // play or answer.
        if (std::fread(bytes.data(), 1, length, stdin) != length) return 0;
        std::printf("%s\n", playOne(bytes, picturesReadable).dump().c_str());
        // Output to a pipe is held in a buffer: unflushed, the line would stay there while the
        // server waited until its deadline.
        std::fflush(stdout);
    }
}
