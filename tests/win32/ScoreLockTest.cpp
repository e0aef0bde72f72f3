// Two programs in one folder under Windows: while one holds score.dat's lock,
// the other's save waits for it and then lands beside the first one's row.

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
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int HOLD_MS = 700;

// The helper program, built beside this one.
std::string holderPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return (fs::path(path).parent_path() / "score_lock_holder.exe").string();
}

}  // namespace

TEST(ScoreLock, ASaveWaitsForTheProgramThatHoldsTheLockThenLands) {
    const std::string dir = makeTempDir("quarzo-score-lock");
    fs::current_path(dir);
    std::string command = "\"" + holderPath() + "\" \"" + dir + "\" " + std::to_string(HOLD_MS);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder{};
    ASSERT_TRUE(
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder))
        << command;
    for (int i = 0; i < 2000 && !fs::exists("held"); ++i) Sleep(10);
    ASSERT_TRUE(fs::exists("held")) << "the holder did not take the lock";

    FakeClock clock;
    Win32Host host;
    Game game(Build::gdi, host, clock, []() -> SurfaceTable* { return nullptr; });
    game.score = 700;
    game.level = 3;
    game.insertHighScore();
    ASSERT_EQ(game.entryRow, 1);
    std::memcpy(game.highScores[0].name, "mine", 4);
    const DWORD start = GetTickCount();
    game.saveScores();
    const DWORD waited = GetTickCount() - start;

    ASSERT_EQ(WaitForSingleObject(holder.hProcess, 10000), WAIT_OBJECT_0);
    DWORD holderResult = 1;
    GetExitCodeProcess(holder.hProcess, &holderResult);
    CloseHandle(holder.hProcess);
    CloseHandle(holder.hThread);
    EXPECT_EQ(holderResult, 0u);

    ScoreRows saved;
    ASSERT_TRUE(readScoreFile(SCORE_FILE, saved));
    EXPECT_STREQ(saved[0].name, "other");
    EXPECT_EQ(saved[0].score, 900);
    EXPECT_EQ(std::string(saved[1].name, 4), "mine");
    EXPECT_EQ(saved[1].score, 700);
    std::printf("the save waited %lu ms for the other program\n", static_cast<unsigned long>(waited));
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}
