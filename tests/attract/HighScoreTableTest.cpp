// A finished game's score going into the table, and the name typed for it.

#include "game/Keys.h"
#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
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
    const char* keys;  // key names as in input scripts, one key-down each; "shift+k" with Shift held
    std::string name;
    int cursor;
};

class NameEntry : public ::testing::TestWithParam<EntryCase> {};

// The key-downs of "a shift+b ..." one frame apart.
std::vector<ScriptEvent> keyDowns(const char* keys) {
    std::vector<ScriptEvent> script;
    std::istringstream words(keys);
    int64_t frame = 1;
    for (std::string word; words >> word; ++frame) {
        const bool shifted = word.rfind("shift+", 0) == 0;
        const int key = keyCodeOf(shifted ? word.substr(6) : word);
        EXPECT_NE(key, 0) << word;
        if (shifted) script.push_back({frame, ScriptEvent::down, KEY_SHIFT});
        script.push_back({frame, ScriptEvent::press, key});
        if (shifted) script.push_back({frame, ScriptEvent::up, KEY_SHIFT});
    }
    return script;
}

}  // namespace

// Keys typed as on a US keyboard go to row 3, already on the panel, one a frame.
TEST_P(NameEntry, TypesWhatTheKeyShows) {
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
    const std::vector<ScriptEvent> script = keyDowns(c.keys);
    fx.host.setScript(script);
    for (int64_t frame = 1; frame <= script.back().frame; ++frame) {
        fx.clock.advance(fx.step);
        fx.host.deliverKeys();
        game.takeTypedCharacter();
        game.drawScorePage(1);
        EXPECT_EQ(game.typedKey, 0);
    }
    EXPECT_EQ(std::string(row.name), c.name) << c.what;
    EXPECT_EQ(game.entryCursor, c.cursor) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameEntry,
    ::testing::Values(
        EntryCase{"letters, with and without shift", "k shift+i t e", "kite" + std::string(21, 'z'), 4},
        EntryCase{"backspace at 0", "backspace", " " + std::string(24, 'z'), 0},
        EntryCase{"backspace", "a b backspace", "a " + std::string(23, 'z'), 1},
        EntryCase{"30 letters", "a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d",
                  "abcdefghijklmnopqrstuvwxd", 24},
        EntryCase{"keys that type nothing the font has",
                  "f1 f8 delete pageup escape tab left shift semicolon equal shift+3 shift+period",
                  std::string(25, 'z'), 0},
        EntryCase{"the keypad", "kp1 kp0 kpperiod kpplus kpminus kpslash", "10.+-/" + std::string(19, 'z'), 6},
        EntryCase{"the marks of the main keyboard",
                  "period comma minus slash shift+slash shift+1 shift+semicolon shift+0 shift+equal space 7",
                  ".,-/?!:)+ 7" + std::string(14, 'z'), 11}));

// What a WM_CHAR character (or a browser's typed key) types.
TEST(TypedCharacter, KeepsWhatTheFontCanShow) {
    const std::pair<unsigned long, char> cases[] = {
        {'A', 'a'}, {'q', 'q'}, {'5', '5'}, {'.', '.'}, {',', ','}, {'!', '!'}, {'?', '?'}, {':', ':'}, {'/', '/'},
        {')', ')'}, {'-', '-'}, {'+', '+'}, {' ', ' '}, {'\b', 8},  {'\r', 13}, {'#', 0},   {';', 0},   {'=', 0},
        {'(', 0},   {0x1B, 0},  {'\t', 0},  {'\n', 0},  {0x7F, 0},  {0xE9, 0},  {0, 0},     {0x141, 0}, {'A' + 256, 0}};
    for (const auto& [character, typed] : cases) EXPECT_EQ(typedCharacter(character), typed) << character;
}

TEST(NameEntry, WaitsForTheRowToArrive) {
    GameFixture fx(Build::ddraw);
    fx.start();
    Game& game = fx.game;
    game.entryRow = 1;
    game.highScores[0].curX = 640;
    fx.host.type('k');
    game.takeTypedCharacter();
    game.drawScorePage(1);
    EXPECT_EQ(game.typedKey, 'k');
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

// The program ends during the name entry, or before the finished game's score
// was offered (the gdi game thread stops after the step that ends the game):
// the new row is saved with the name as typed so far. Without a new row
// nothing is written.
TEST(NameEntry, IsSavedWhenTheProgramEnds) {
    struct Case {
        const char* what;
        int score;
        int frames;  // before the program ends; row 0 arrives 95 frames after the insertion
        const char* keys;
        std::string row;  // the first 32 bytes of score.dat; empty: no file
    };
    const Case cases[] = {
        {"typing", 4321, 110, "k i space", std::string("ki ") + spaces(22) + '\0' + std::string("4321\0\0", 6)},
        {"right after game over", 4321, 0, "", spaces(25) + '\0' + std::string("4321\0\0", 6)},
        {"no new row", 0, 110, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture fx(Build::gdi);
        fx.start();
        Game& game = fx.game;
        game.score = c.score;
        game.level = 12;
        game.state = STATE_HISCORE;
        std::vector<ScriptEvent> script;
        std::istringstream words(c.keys);
        for (std::string key; words >> key;)
            script.push_back({100 + static_cast<int64_t>(script.size()), ScriptEvent::press, keyCodeOf(key)});
        fx.host.setScript(script);
        fx.frames(c.frames);

        game.saveUnfinishedEntry();
        EXPECT_EQ(game.entryRow, 0);
        std::ifstream file("score.dat", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.substr(0, 32), c.row);
        if (!c.row.empty()) {
            EXPECT_EQ(bytes.size(), 340u);
        }
    }
}
