// Two programs in one folder under Windows: while one holds score.dat's lock,
// the other's save waits for it and then lands beside the first one's row;
// while another program keeps score.dat open, a save waits for it or keeps
// its row for the next save.

#include "game/Game.h"
#include "game/ScoreFile.h"
#include "core/FakeClock.h"
#include "shell/win32/Win32Host.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int HOLD_MS = 700;
// The helper keeps score.dat open until told to let go, or at most this long.
constexpr int OPEN_AT_MOST_MS = 30000;

// The helper program, built beside this one.
std::string holderPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return (fs::path(path).parent_path() / "score_lock_holder.exe").string();
}

// A game in a folder of its own, with the helper program beside it.
class ScoreLock : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-score-lock");
        fs::current_path(dir);
    }
    void TearDown() override {
        if (holder.hProcess) finishHolder();
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }

    // Starts the helper (see ScoreLockHolder.cpp) and waits until it holds on.
    void startHolder(const char* mode, int milliseconds) {
        std::string command = "\"" + holderPath() + "\" " + mode + " \"" + dir + "\" " + std::to_string(milliseconds);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder))
            << command;
        for (int i = 0; i < 2000 && !fs::exists("held"); ++i) Sleep(10);
        ASSERT_TRUE(fs::exists("held")) << "the helper did not hold on";
    }

    // The "open" helper closes score.dat.
    void letGo() { std::ofstream("let-go") << "let go"; }

    // A save's own file beside score.dat, while it waits to replace it.
    static bool saveWaiting() {
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            if (entry.path().filename().string().rfind("score.dat.", 0) == 0 && entry.path().extension() == ".new")
                return true;
        return false;
    }

    DWORD finishHolder() {
        DWORD result = 1;
        if (WaitForSingleObject(holder.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(holder.hProcess, &result);
        CloseHandle(holder.hProcess);
        CloseHandle(holder.hThread);
        holder = {};
        return result;
    }

    // A game over with this score whose name is typed and confirmed.
    void confirmRow(int score, const char* name) {
        game.score = score;
        game.level = 3;
        game.insertHighScore();
        ASSERT_GT(game.entryRow, 0);
        std::memcpy(game.highScores[game.entryRow - 1].name, name, std::strlen(name));
        game.saveScores();
        game.entryRow = 0;
    }

    void expectRow(const ScoreRows& rows, int row, const char* name, int score) {
        EXPECT_EQ(std::string(rows[row].name, std::strlen(name)), name) << "row " << row;
        EXPECT_EQ(rows[row].score, score) << "row " << row;
    }

    std::string dir;
    PROCESS_INFORMATION holder{};
    FakeClock clock;
    Win32Host host;
    Game game{Build::gdi, host, clock, []() -> SurfaceTable* { return nullptr; }};
};

}  // namespace

TEST_F(ScoreLock, ASaveWaitsForTheProgramThatHoldsTheLockThenLands) {
    startHolder("lock", HOLD_MS);
    const DWORD start = GetTickCount();
    confirmRow(700, "mine");
    const DWORD waited = GetTickCount() - start;
    EXPECT_EQ(finishHolder(), 0u);

    ScoreRows saved;
    ASSERT_TRUE(readScoreFile(SCORE_FILE, saved));
    expectRow(saved, 0, "other", 900);
    expectRow(saved, 1, "mine", 700);
    std::printf("the save waited %lu ms for the other program\n", static_cast<unsigned long>(waited));
}

// Windows refuses to replace a file that another program has open: the
// program lets go while the save waits.
TEST_F(ScoreLock, ASaveWaitsForAProgramThatKeepsTheFileOpenAWhile) {
    confirmRow(500, "first");
    startHolder("open", OPEN_AT_MOST_MS);
    std::thread save([this] { confirmRow(700, "mine"); });
    for (int i = 0; i < 5000 && !saveWaiting(); ++i) Sleep(1);
    letGo();
    save.join();
    EXPECT_EQ(finishHolder(), 0u);

    ScoreRows saved;
    ASSERT_TRUE(readScoreFile(SCORE_FILE, saved));
    expectRow(saved, 0, "mine", 700);
    expectRow(saved, 1, "first", 500);
}

TEST_F(ScoreLock, ARowThatCouldNotReplaceTheFileGoesWithTheNextSave) {
    confirmRow(500, "first");
    startHolder("open", OPEN_AT_MOST_MS);
    confirmRow(700, "mine");
    ScoreRows saved;
    ASSERT_TRUE(readScoreFile(SCORE_FILE, saved));
    expectRow(saved, 0, "first", 500);
    letGo();
    EXPECT_EQ(finishHolder(), 0u);

    confirmRow(600, "next");
    ASSERT_TRUE(readScoreFile(SCORE_FILE, saved));
    expectRow(saved, 0, "mine", 700);
    expectRow(saved, 1, "next", 600);
    expectRow(saved, 2, "first", 500);
}
