// The worker processes' limits and lives, with stand-in programs for a
// playback that crashes, spins or hangs, and ones that answer as the worker
// does: each reads a game (its length on a line, then its bytes) and
// answers it on one line.

#include "board/Verifier.h"
#include "board/Worker.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// A stand-in's answer to a game that played back, its score given by the shell.
std::string playedAnswer(const std::string& score) {
    return R"(echo '{"exit":0,"matched":true,"score":')" + score +
           R"(',"level":3,"frames":9000,"firstDifference":-1,)"
           R"("time":{"played":140.5,"credited":150.25,"playEnd":8500,"pauses":2,"levelTimerHeld":false,)"
           R"("checkpoints":[[60,1,1.5],[120,2,2.5]]}}')";
}
constexpr char READS_A_GAME[] = "read n; head -c $n >/dev/null; ";

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempDir("quarzo-board-worker"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // A program run as PROGRAM worker --pictures DIR, whatever it does.
    std::string program(const std::string& name, const std::string& body) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    Verdict playOnce(const std::string& name, const std::string& body, const WorkerLimits& limits = {}) {
        WorkerProcess worker(program(name, body), dir);
        return worker.play(replay, limits);
    }
    std::string dir;
    std::vector<uint8_t> replay = std::vector<uint8_t>(200000, 'r');
};

TEST_F(WorkerTest, ReadsTheVerdictOfAWorkerThatReadItsGame) {
    const Verdict verdict = playOnce("answers", READS_A_GAME + playedAnswer("125"));
    ASSERT_EQ(verdict.kind, Verdict::played);
    EXPECT_TRUE(verdict.result.matched);
    EXPECT_EQ(verdict.result.score, 125);
    EXPECT_EQ(verdict.result.level, 3);
    EXPECT_EQ(verdict.result.frames, 9000);
    EXPECT_EQ(verdict.time.playEndFrame, 8500);
    EXPECT_EQ(verdict.time.pauses, 2);
    EXPECT_FALSE(verdict.time.levelTimerHeld);
    EXPECT_DOUBLE_EQ(verdict.time.credited, 150.25);
    ASSERT_EQ(verdict.time.checkpoints.size(), 2u);
    EXPECT_EQ(verdict.time.checkpoints[1].frame, 120);
    EXPECT_DOUBLE_EQ(verdict.time.checkpoints[1].credited, 2.5);
}

TEST_F(WorkerTest, UnreadableReplaysKeepTheWorkersReason) {
    const Verdict verdict =
        playOnce("refuses", std::string(READS_A_GAME) + R"(echo '{"exit":2,"error":"damaged tape"}')");
    EXPECT_EQ(verdict.kind, Verdict::unreadable);
    EXPECT_EQ(verdict.reason, "damaged tape");
}

// What went wrong decides whose fault it is: a crash or a spin is the
// replay's; a machine too busy, a kill from outside or a board that cannot
// start its worker is the board's (the board then answers 503).
TEST_F(WorkerTest, EachWayAPlaybackEndsIsTold) {
    WorkerLimits limits;
    limits.cpuSeconds = 1;
    limits.wallSeconds = 20;
    struct Case {
        const char* name;
        const char* body;
        Verdict::Kind kind;
    };
    const Case cases[] = {
        {"crashes", "kill -SEGV $$", Verdict::crashed},
        {"garbles", "echo '{\"exit\":0,\"matched\":'", Verdict::crashed},
        {"spins", "while :; do :; done", Verdict::tooLong},
        {"killed", "kill -KILL $$", Verdict::killed},
        {"lacks-pictures", "echo '{\"exit\":3,\"error\":\"the pictures cannot be read\"}'", Verdict::failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playOnce(c.name, READS_A_GAME + std::string(c.body), limits).kind, c.kind) << c.name;
    WorkerProcess missing(dir + "/no-such-program", dir);
    EXPECT_EQ(missing.play(replay, limits).kind, Verdict::failed);
    limits.wallSeconds = 1;
    EXPECT_EQ(playOnce("hangs", "exec sleep 60", limits).kind, Verdict::stalled);
}

// One process plays game after game, each under its own CPU time, until a
// game it does not answer: the next game gets a fresh one.
TEST_F(WorkerTest, AWorkerPlaysGameAfterGameUntilOneFailsIt) {
    const std::string serves =
        program("serves",
                "while read n; do game=$(head -c $n); case $game in c*) kill -SEGV $$;; s*) while :; do :; done;; "
                "esac; " +
                    playedAnswer("$$") + "; done");
    WorkerProcess worker(serves, dir);
    WorkerLimits limits;
    limits.cpuSeconds = 1;
    const Verdict first = worker.play(replay, limits);
    ASSERT_EQ(first.kind, Verdict::played);
    EXPECT_EQ(first.result.score, worker.pid());
    for (int game = 0; game < 3; ++game) EXPECT_EQ(worker.play(replay, limits).result.score, first.result.score);

    EXPECT_EQ(worker.play(std::vector<uint8_t>(100, 'c'), limits).kind, Verdict::crashed);
    const Verdict afterCrash = worker.play(replay, limits);
    ASSERT_EQ(afterCrash.kind, Verdict::played);
    EXPECT_NE(afterCrash.result.score, first.result.score);
    EXPECT_EQ(worker.play(std::vector<uint8_t>(100, 's'), limits).kind, Verdict::tooLong);
    EXPECT_EQ(worker.play(replay, limits).kind, Verdict::played);

    // Killed from outside while it waits: the game it is given next is the one that failed.
    const pid_t waiting = worker.pid();
    ASSERT_EQ(kill(waiting, SIGKILL), 0);
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(waiting), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(worker.play(replay, limits).kind, Verdict::killed);
    EXPECT_EQ(worker.play(replay, limits).kind, Verdict::played);
}

TEST_F(WorkerTest, MemoryIsLimited) {
    WorkerLimits limits;
    limits.memoryBytes = 64 << 20;
    // The shell cannot hold a string far beyond the limit: it fails rather than grows.
    const Verdict verdict = playOnce(
        "grows", std::string(READS_A_GAME) + "x=$(head -c 200000000 /dev/zero | tr '\\0' a); " + playedAnswer("1"),
        limits);
    EXPECT_NE(verdict.kind, Verdict::played);
}

// A board pinned to some cores plays back on them, one kept for answering
// requests where there are more than two.
TEST_F(WorkerTest, PlaybackRunsOnTheCoresItIsGiven) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    WorkerLimits limits;
    limits.cores.emplace();
    CPU_ZERO(&*limits.cores);
    CPU_SET(first, &*limits.cores);
    const Verdict verdict = playOnce("counts-cores", READS_A_GAME + playedAnswer("$(nproc)"), limits);
    ASSERT_EQ(verdict.kind, Verdict::played);
    EXPECT_EQ(verdict.result.score, 1);

    const std::pair<unsigned, unsigned> playbacks[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {15, 14}};
    for (const auto& [cores, expected] : playbacks) EXPECT_EQ(defaultPlaybacks(cores), expected) << cores;
}

}  // namespace
