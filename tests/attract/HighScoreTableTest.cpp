// A finished game's score going into the table, and the name typed for it.

#include "game/Keys.h"
#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }

// Row i: score 1000 - 100 i, level i + 1, and a name filling all 26 bytes
// of the file's field, as a file may hold.
void fillTable(Game& game) {
    for (int i = 0; i < HIGH_SCORE_ROWS; ++i) {
        HighScoreEntry& row = game.highScores[i];
        row.score = 1000 - 100 * i;
        row.level = i + 1;
        std::memset(row.name, 0, sizeof row.name);
        std::memset(row.name, 'a' + i, 26);
        row.curX = 165;
    }
}

struct InsertCase {
    int score;
    int row;  // where it lands; -1 for none
};

class InsertHighScore : public ::testing::TestWithParam<InsertCase> {};

}  // namespace

TEST_P(InsertHighScore, PlacesTheScoreBelowEveryRowItDoesNotBeat) {
    const InsertCase c = GetParam();
    GameFixture fx(Build::gdi);
    fx.start();
    Game& game = fx.game;
    fillTable(game);
    game.score = c.score;
    game.level = 42;
    game.state = STATE_HISCORE;
    game.entryRow = 7;
    fx.frame();

    EXPECT_EQ(game.state, STATE_TITLE);
    EXPECT_EQ(game.titlePage, 2);
    EXPECT_EQ(game.pageTime, 2.0);
    EXPECT_EQ(game.entryRow, c.row + 1);
    for (int i = 0; i < HIGH_SCORE_ROWS; ++i) {
        const HighScoreEntry& row = game.highScores[i];
        if (i == c.row) {
            EXPECT_EQ(row.score, c.score);
            EXPECT_EQ(row.level, 42);
            // Exactly 25 spaces, though the row it took had a 26-byte name.
            EXPECT_EQ(std::string(row.name), spaces(25));
            EXPECT_EQ(game.entryCursor, 0);
            continue;
        }
        // Rows below the new one moved down by one; the old row 9 fell off.
        const int was = c.row >= 0 && i > c.row ? i - 1 : i;
        EXPECT_EQ(row.score, 1000 - 100 * was) << "row " << i;
        EXPECT_EQ(row.level, was + 1) << "row " << i;
        EXPECT_EQ(std::string(row.name), std::string(26, 'a' + was)) << "row " << i;
    }
    // A new entry sends every row back off the panel; none leaves them as they are.
    for (int i = 0; i < HIGH_SCORE_ROWS; ++i)
        EXPECT_EQ(game.highScores[i].curX, c.row < 0 ? 165 : i % 2 == 0 ? 640 : -300) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertHighScore,
                         ::testing::Values(InsertCase{1001, 0}, InsertCase{1000, 1},  // a tie goes below
                                           InsertCase{550, 5}, InsertCase{101, 9}, InsertCase{100, -1},
                                           InsertCase{0, -1}));

TEST(InsertHighScore, ZeroNeverEntersTheDefaultTable) {
    GameFixture fx(Build::ddraw);
    fx.start();
    fx.game.score = 0;
    fx.game.insertHighScore();
    EXPECT_EQ(fx.game.entryRow, 0);
    EXPECT_EQ(std::string(fx.game.highScores[0].name), "........the kites........");
}

namespace {

struct EntryCase {
    const char* what;
    std::vector<int> keys;  // virtual-key codes
    std::string name;
    int cursor;
};

class NameEntry : public ::testing::TestWithParam<EntryCase> {};

constexpr int KEY_DELETE = 46, KEY_PAGE_UP = 33, KEY_F1 = 0x70, KEY_SEMICOLON = 0xBA;

}  // namespace

// Keys go to row 3, already on the panel, one key-down per frame.
TEST_P(NameEntry, TypesKeysByVirtualKeyCode) {
    const EntryCase c = GetParam();
    GameFixture fx(Build::gdi);
    fx.start();
    Game& game = fx.game;
    game.entryRow = 3;
    game.entryCursor = 0;
    HighScoreEntry& row = game.highScores[2];
    std::memset(row.name, 0, sizeof row.name);
    std::memset(row.name, 'z', 25);
    row.curX = 165;
    for (int key : c.keys) {
        game.lastKey = typedKeyCode(static_cast<unsigned long>(key));
        game.keyPressed = 1;
        game.drawScorePage(1);
        EXPECT_EQ(game.keyPressed, 0);
    }
    EXPECT_EQ(std::string(row.name), c.name) << c.what;
    EXPECT_EQ(game.entryCursor, c.cursor) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameEntry,
    ::testing::Values(EntryCase{"letters", {'K', 'I', 'T', 'E'}, "kite" + std::string(21, 'z'), 4},
                      EntryCase{"backspace at 0", {KEY_BACKSPACE}, " " + std::string(24, 'z'), 0},
                      EntryCase{"backspace", {'A', 'B', KEY_BACKSPACE}, "a " + std::string(23, 'z'), 1},
                      EntryCase{"30 letters",
                                {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
                                 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'A', 'B', 'C', 'D'},
                                "abcdefghijklmnopqrstuvwxd",
                                24},
                      EntryCase{"other keys",
                                {KEY_DELETE, KEY_PAGE_UP, KEY_F1, KEY_SEMICOLON, KEY_SPACE, '7'},
                                ".!p 7" + std::string(20, 'z'),
                                5}));

TEST(NameEntry, WaitsForTheRowToArrive) {
    GameFixture fx(Build::ddraw);
    fx.start();
    Game& game = fx.game;
    game.entryRow = 1;
    game.highScores[0].curX = 640;
    game.lastKey = 'k';
    game.keyPressed = 1;
    game.drawScorePage(1);
    EXPECT_EQ(game.keyPressed, 1);
    EXPECT_EQ(std::string(game.highScores[0].name), "........the kites........");
}

// While a name is typed the page keeps sliding in, whatever its time.
TEST(NameEntry, KeepsTheTableOnThePanel) {
    GameFixture fx(Build::gdi);
    fx.start();
    Game& game = fx.game;
    game.titlePage = 2;
    game.pageTime = 16;
    game.entryRow = 2;
    game.highScores[0].curX = 300;
    fx.frame();
    EXPECT_EQ(game.highScores[0].curX, 295);
}

// The whole way, as after a game: the score offered in STATE_HISCORE, the
// rows sliding in, a name typed by key-downs (Space among them), Enter.
TEST(NameEntry, EndsUpInTheScoreFileByteForByte) {
    GameFixture fx(Build::gdi);
    fx.start();
    Game& game = fx.game;
    game.score = 4321;
    game.level = 12;
    game.state = STATE_HISCORE;
    std::vector<ScriptEvent> script;
    int frame = 110;  // row 0 arrives 95 frames after the insertion
    for (int key : std::initializer_list<int>{'K', 'I', KEY_SPACE, 'T', KEY_BACKSPACE, 'T', 'E', KEY_ENTER})
        script.push_back({frame++, ScriptEvent::press, key});
    fx.host.setScript(script);
    fx.frames(130);

    EXPECT_EQ(game.entryRow, 0);
    EXPECT_EQ(game.state, STATE_TITLE);
    EXPECT_EQ(game.titlePage, 2);
    std::ifstream file("score.dat", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string expected = "ki te" + spaces(20) + std::string(1, '\0') +
                           std::string(
                               "4321\0\0"
                               "12",
                               8);
    for (int row = 1; row < HIGH_SCORE_ROWS; ++row)
        expected += std::string(
            "........the kites........\0"
            "0\0\0\0\0\0"
            "0\0",
            34);
    EXPECT_EQ(bytes, expected);
}
