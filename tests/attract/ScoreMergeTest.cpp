// Two copies of the game in one folder: a new row goes into the table as
// score.dat holds it when the name is confirmed, under a lock that the other
// copy waits for.

#include "game/ScoreFile.h"
#include "shell/FileLock.h"
#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr char DEFAULT_NAME[] = "........the kites........";
constexpr char MINE[] = "mine";

using Row = std::pair<std::string, int>;  // name, score

// One record: a name of up to 26 bytes, zero-filled, and the two number fields as given.
std::string record(const std::string& name, const std::string& score, const std::string& level = "1") {
    std::string bytes = name + std::string(26 - name.size(), '\0');
    return bytes + score + std::string(6 - score.size(), '\0') + level + std::string(2 - level.size(), '\0');
}

// The ten rows of a file written by another copy: these, then default rows.
std::string table(const std::vector<Row>& rows) {
    std::string bytes;
    for (const Row& row : rows) bytes += record(row.first, std::to_string(row.second));
    for (size_t i = rows.size(); i < HIGH_SCORE_ROWS; ++i) bytes += record(DEFAULT_NAME, "0", "0");
    return bytes;
}

std::vector<Row> rowsOf(const HighScoreEntry (&entries)[HIGH_SCORE_ROWS]) {
    std::vector<Row> rows;
    for (const HighScoreEntry& entry : entries) rows.emplace_back(std::string(entry.name), entry.score);
    return rows;
}

std::vector<Row> withDefaults(std::vector<Row> rows) {
    while (rows.size() < HIGH_SCORE_ROWS) rows.emplace_back(DEFAULT_NAME, 0);
    return rows;
}

void writeFile(const std::string& bytes) { std::ofstream("score.dat", std::ios::binary) << bytes; }

// A copy that started with the default table and has just typed its name for a new row.
void enterRow(Game& game, int score) {
    game.score = score;
    game.level = 3;
    game.insertHighScore();
    ASSERT_EQ(game.entryRow, 1);
    std::memcpy(game.highScores[0].name, MINE, std::strlen(MINE));
}

std::string mineTyped() { return std::string(MINE) + std::string(NAME_LENGTH - std::strlen(MINE), ' '); }

}  // namespace

// Whatever the other copy saved since this one started, the new row takes its
// place among those rows by the usual rule, and the page shows that table.
TEST(ScoreMerge, PlacesTheNewRowIntoTheTableOnDisk) {
    const std::string mine = mineTyped();
    std::vector<Row> full;
    for (int i = 0; i < HIGH_SCORE_ROWS; ++i) full.emplace_back("full", 1000 - 10 * i);
    std::vector<Row> lastPlace = full;
    lastPlace.back() = {mine, 915};
    struct Case {
        const char* what;
        std::string onDisk;
        int score;
        std::vector<Row> expected;
    };
    const Case cases[] = {
        {"above", table({{"a", 900}, {"b", 500}}), 1000, {{mine, 1000}, {"a", 900}, {"b", 500}}},
        {"between", table({{"a", 900}, {"b", 500}}), 700, {{"a", 900}, {mine, 700}, {"b", 500}}},
        {"below", table({{"a", 900}, {"b", 500}}), 50, {{"a", 900}, {"b", 500}, {mine, 50}}},
        {"equal score goes below", table({{"a", 900}, {"b", 500}}), 500, {{"a", 900}, {"b", 500}, {mine, 500}}},
        {"falls off a full table", table(full), 50, full},
        {"last place of a full table", table(full), 915, lastPlace},
        {"damaged: short", table({{"a", 900}}).substr(0, 100), 20, {{mine, 20}}},
        {"damaged: digits cut", record("a", "9x9") + table({}).substr(34), 20, {{mine, 20}, {"a", 9}}},
        {"no file", "", 20, {{mine, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture fx(Build::gdi);
        ASSERT_EQ(fx.start(), 1);
        enterRow(fx.game, c.score);
        if (!c.onDisk.empty()) writeFile(c.onDisk);
        fx.game.saveScores();

        const std::vector<Row> expected = withDefaults(c.expected);
        ScoreRows saved;
        ASSERT_TRUE(readScoreFile("score.dat", saved));
        EXPECT_EQ(rowsOf(saved), expected);
        EXPECT_EQ(rowsOf(fx.game.highScores), expected);
        EXPECT_EQ(fx.game.bestScore, std::max(c.score, expected[0].second));
        std::ifstream file("score.dat", std::ios::binary | std::ios::ate);
        EXPECT_EQ(file.tellg(), 340);
    }
}

// The other copy holds the lock, saves its own row and lets go: the save waits
// for it, so neither row is lost.
TEST(ScoreMerge, WaitsForTheCopyThatHoldsTheLock) {
    GameFixture fx(Build::gdi);
    ASSERT_EQ(fx.start(), 1);
    enterRow(fx.game, 700);
    FileLock other;
    ASSERT_TRUE(other.lock(SCORE_LOCK_FILE, 0));
    std::thread otherSaves([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writeFile(table({{"other", 900}}));
        other.unlock();
    });
    fx.game.saveScores();
    otherSaves.join();
    ScoreRows saved;
    ASSERT_TRUE(readScoreFile("score.dat", saved));
    EXPECT_EQ(rowsOf(saved), withDefaults({{"other", 900}, {mineTyped(), 700}}));
}

// A copy that keeps the lock past the wait does not hold up the game: the row is saved all the same.
TEST(ScoreMerge, SavesWithoutALockThatIsNotLetGo) {
    GameFixture fx(Build::ddraw);
    ASSERT_EQ(fx.start(), 0);
    enterRow(fx.game, 700);
    writeFile(table({{"other", 900}}));
    FileLock stuck;
    ASSERT_TRUE(stuck.lock(SCORE_LOCK_FILE, 0));
    fx.game.saveScores();
    ScoreRows saved;
    ASSERT_TRUE(readScoreFile("score.dat", saved));
    EXPECT_EQ(rowsOf(saved), withDefaults({{"other", 900}, {mineTyped(), 700}}));
    EXPECT_FALSE(FileLock().lock(SCORE_LOCK_FILE, 0)) << "the stuck copy still holds it";
    stuck.unlock();
    EXPECT_TRUE(FileLock().lock(SCORE_LOCK_FILE, 0)) << "the save let go of the file";
}

#ifndef _WIN32
// A copy killed while it holds the lock blocks nobody.
TEST(ScoreMerge, ALockDiesWithItsProcess) {
    GameFixture fx(Build::gdi);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        FileLock lock;
        const char held = lock.lock(SCORE_LOCK_FILE, 0) ? 1 : 0;
        if (write(ready[1], &held, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    EXPECT_FALSE(FileLock().lock(SCORE_LOCK_FILE, 0));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(FileLock().lock(SCORE_LOCK_FILE, 0));
    close(ready[0]);
    close(ready[1]);
}
#endif

#ifndef _WIN32
// score.dat is there but cannot be read at the moment of saving (here a link
// to itself; elsewhere a synced folder's online-only copy, or a program that
// holds it): the new row goes into the table the game shows, not into an
// empty one.
TEST(ScoreMerge, AFileThatCannotBeReadIsNotTakenForAnEmptyTable) {
    GameFixture fx(Build::gdi);
    writeFile(table({{"a", 900}, {"b", 500}}));
    ASSERT_EQ(fx.start(), 1);
    fx.game.score = 700;
    fx.game.level = 3;
    fx.game.insertHighScore();
    ASSERT_EQ(fx.game.entryRow, 2);
    std::memcpy(fx.game.highScores[1].name, MINE, std::strlen(MINE));
    std::remove("score.dat");
    ASSERT_EQ(symlink("score.dat", "score.dat"), 0);
    fx.game.saveScores();

    const std::vector<Row> expected = withDefaults({{"a", 900}, {mineTyped(), 700}, {"b", 500}});
    ScoreRows saved;
    ASSERT_TRUE(readScoreFile("score.dat", saved));
    EXPECT_EQ(rowsOf(saved), expected);
    EXPECT_EQ(rowsOf(fx.game.highScores), expected);
}

// A save that cannot replace score.dat (here a folder stands in its way)
// keeps the row: the next confirmed row brings it along, and so does the end
// of the program.
TEST(ScoreMerge, ARowThatCouldNotBeSavedGoesWithTheNextSave) {
    for (const bool nextRow : {true, false}) {
        SCOPED_TRACE(nextRow ? "next row" : "program end");
        GameFixture fx(Build::gdi);
        ASSERT_EQ(fx.start(), 1);
        enterRow(fx.game, 700);
        std::filesystem::create_directory("score.dat");
        fx.game.saveScores();
        fx.game.entryRow = 0;
        std::filesystem::remove("score.dat");
        std::vector<Row> expected = {{mineTyped(), 700}};
        if (nextRow) {
            fx.game.score = 800;
            fx.game.insertHighScore();
            ASSERT_EQ(fx.game.entryRow, 1);
            std::memcpy(fx.game.highScores[0].name, "next", 4);
            fx.game.saveScores();
            expected.insert(expected.begin(), {"next" + mineTyped().substr(4), 800});
        } else {
            fx.game.saveUnfinishedEntry();
        }
        ScoreRows saved;
        ASSERT_TRUE(readScoreFile("score.dat", saved));
        EXPECT_EQ(rowsOf(saved), withDefaults(expected));
    }
}

// Two copies that both save without the lock, over and over: each save
// either lands whole or fails, and score.dat is always a whole table.
TEST(ScoreMerge, CopiesSavingWithoutTheLockKeepToTheirOwnFiles) {
    constexpr int SAVES = 2000;
    GameFixture fx(Build::gdi);
    ScoreRows rows;
    for (HighScoreEntry& row : rows) setDefaultRow(row);
    ASSERT_TRUE(writeScoreFile("score.dat", rows));
    const pid_t other = fork();
    if (other == 0) {
        bool landed = true;
        for (int i = 0; i < SAVES; ++i) landed = writeScoreFile("score.dat", rows) && landed;
        _exit(landed ? 0 : 1);
    }
    int failedSaves = 0, brokenTables = 0;
    for (int i = 0; i < SAVES; ++i) {
        failedSaves += writeScoreFile("score.dat", rows) ? 0 : 1;
        ScoreRows read;
        brokenTables += readScoreFile("score.dat", read) ? 0 : 1;
    }
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_EQ(failedSaves, 0);
    EXPECT_EQ(brokenTables, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy's saves failed";
}
#endif

// The browser's tabs keep their own copy and merge later: the rows a tab added
// to the table it started from go into the table the others kept meanwhile.
TEST(ScoreMerge, BringsATabsNewRowsIntoTheKeptTable) {
    const std::vector<Row> start = {{"a", 900}, {"b", 500}};
    struct Case {
        const char* what;
        std::vector<Row> played, kept, expected;
        bool gained;
    };
    const Case cases[] = {
        {"nothing new", start, {{"a", 900}, {"c", 700}, {"b", 500}}, {{"a", 900}, {"c", 700}, {"b", 500}}, false},
        {"one new row (or one that another tab's store overwrote)",
         {{"a", 900}, {"d", 600}, {"b", 500}},
         {{"a", 900}, {"c", 700}, {"b", 500}},
         {{"a", 900}, {"c", 700}, {"d", 600}, {"b", 500}},
         true},
        {"a row stored before and still kept",
         {{"a", 900}, {"d", 600}, {"b", 500}},
         {{"a", 900}, {"d", 600}, {"b", 500}},
         {{"a", 900}, {"d", 600}, {"b", 500}},
         false},
        {"the same row entered again",
         {{"a", 900}, {"a", 900}, {"b", 500}},
         start,
         {{"a", 900}, {"a", 900}, {"b", 500}},
         true},
        {"two new rows",
         {{"e", 950}, {"a", 900}, {"b", 500}, {"f", 5}},
         start,
         {{"e", 950}, {"a", 900}, {"b", 500}, {"f", 5}},
         true},
    };
    auto rowsFrom = [](const std::vector<Row>& rows, ScoreRows& entries) {
        for (int i = 0; i < HIGH_SCORE_ROWS; ++i) {
            const Row row = withDefaults(rows)[i];
            entries[i] = HighScoreEntry{};
            std::memcpy(entries[i].name, row.first.c_str(), row.first.size());
            entries[i].score = row.second;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreRows base, played, kept;
        rowsFrom(start, base);
        rowsFrom(c.played, played);
        rowsFrom(c.kept, kept);
        EXPECT_EQ(mergeNewRows(base, played, kept), c.gained);
        EXPECT_EQ(rowsOf(kept), withDefaults(c.expected));
    }
}
