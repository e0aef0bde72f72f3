// The worker launcher's limits, with stand-in programs for a playback that
// crashes, spins or hangs, and one that answers as the worker does.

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
        R"(cat >/dev/null; echo '{"matched":true,"score":125,"level":3,"frames":9000,"firstDifference":-1}')";
    const Verdict verdict = runWorker(program("answers", answer), dir, replay, WorkerLimits{});
    ASSERT_EQ(verdict.kind, Verdict::played);
    EXPECT_TRUE(verdict.result.matched);
    EXPECT_EQ(verdict.result.score, 125);
    EXPECT_EQ(verdict.result.level, 3);
    EXPECT_EQ(verdict.result.frames, 9000);
}

TEST_F(WorkerTest, UnreadableReplaysKeepTheWorkersReason) {
    const Verdict verdict =
        runWorker(program("refuses", R"(echo '{"error":"damaged tape"}'; exit 2)"), dir, replay, WorkerLimits{});
    EXPECT_EQ(verdict.kind, Verdict::unreadable);
    EXPECT_EQ(verdict.reason, "damaged tape");
}

TEST_F(WorkerTest, CrashesHangsAndSpinsAreRefusedAndTheCallerGoesOn) {
    WorkerLimits limits;
    limits.cpuSeconds = 1;
    limits.wallSeconds = 20;
    EXPECT_EQ(runWorker(program("crashes", "kill -SEGV $$"), dir, replay, limits).kind, Verdict::crashed);
    EXPECT_EQ(runWorker(program("garbles", "echo '{\"matched\":'"), dir, replay, limits).kind, Verdict::crashed);
    EXPECT_EQ(runWorker(program("spins", "while :; do :; done"), dir, replay, limits).kind, Verdict::tooLong);
    limits.wallSeconds = 1;
    EXPECT_EQ(runWorker(program("hangs", "exec sleep 60"), dir, replay, limits).kind, Verdict::tooLong);
    EXPECT_EQ(runWorker(program("killed", "kill -KILL $$"), dir, replay, limits).kind, Verdict::killed);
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
