// The worker launcher's limits, with stand-in programs for a playback that
// crashes, spins or hangs, and one that answers as the worker does.

#include "board/Verifier.h"
#include "board/Worker.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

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
    std::string dir;
    std::vector<uint8_t> replay = std::vector<uint8_t>(200000, 'r');
};

TEST_F(WorkerTest, ReadsTheVerdictOfAWorkerThatReadItsInput) {
    const std::string answer =
        R"(cat >/dev/null; echo '{"matched":true,"score":125,"level":3,"frames":9000,"firstDifference":-1,)"
        R"("time":{"played":140.5,"credited":150.25,"playEnd":8500,"pauses":2,"levelTimerHeld":false,)"
        R"("checkpoints":[[60,1,1.5],[120,2,2.5]]}}')";
    const Verdict verdict = runWorker(program("answers", answer), dir, replay, WorkerLimits{});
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
        runWorker(program("refuses", R"(echo '{"error":"damaged tape"}'; exit 2)"), dir, replay, WorkerLimits{});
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
        {"garbles", "echo '{\"matched\":'", Verdict::crashed},
        {"spins", "while :; do :; done", Verdict::tooLong},
        {"killed", "kill -KILL $$", Verdict::killed},
        {"lacks-pictures", "echo '{\"error\":\"the pictures cannot be read\"}'; exit 3", Verdict::failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runWorker(program(c.name, c.body), dir, replay, limits).kind, c.kind) << c.name;
    EXPECT_EQ(runWorker(dir + "/no-such-program", dir, replay, limits).kind, Verdict::failed);
    limits.wallSeconds = 1;
    EXPECT_EQ(runWorker(program("hangs", "exec sleep 60"), dir, replay, limits).kind, Verdict::stalled);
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
    const Verdict verdict = runWorker(
        program("counts-cores",
                R"(cat >/dev/null; echo '{"matched":true,"score":'$(nproc)',"level":1,"frames":1,"firstDifference":-1,)"
                R"("time":{"played":1,"credited":1,"playEnd":1,"pauses":0,"levelTimerHeld":false,"checkpoints":[]}}')"),
        dir, replay, limits);
    ASSERT_EQ(verdict.kind, Verdict::played);
    EXPECT_EQ(verdict.result.score, 1);

    const std::pair<unsigned, unsigned> playbacks[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {15, 14}};
    for (const auto& [cores, expected] : playbacks) EXPECT_EQ(defaultPlaybacks(cores), expected) << cores;
}

TEST_F(WorkerTest, MemoryIsLimited) {
    WorkerLimits limits;
    limits.memoryBytes = 64 << 20;
    // The shell cannot hold a string far beyond the limit: it fails rather than grows.
    const Verdict verdict = runWorker(
        program(
            "grows",
            R"(x=$(head -c 200000000 /dev/zero | tr '\0' a); echo '{"matched":true,"score":1,"level":1,"frames":1,"firstDifference":-1}')"),
        dir, replay, limits);
    EXPECT_NE(verdict.kind, Verdict::played);
}

}  // namespace
