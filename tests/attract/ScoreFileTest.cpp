// "score.dat" both ways: the exact bytes written, the rows read back, the
// defaults, bad files, and a save that cannot complete.

#include "game/ScoreFile.h"
#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {

// Checks the score file from both ends: what writeScoreFile puts on disk, and what the game makes
// of given bytes when it starts. record() spells out the layout independently of the code under
// test: ten records of 34 bytes, 340 in all. Reading tests must place the file before start(),
// because the table is loaded there, and then look at highScores and bestScore. Writing tests fill
// rows with setRow, save, and compare raw bytes. The plain name "score.dat" and the path under
// fx.dir reach the same file while a fixture is alive.
constexpr char DEFAULT_NAME[] = "........the kites........";

std::string readFile(const std::string& path) {
    // Binary mode keeps line-end translation out of the byte comparison. A file that cannot be
    // opened comes back as an empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// caller starts a game.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// One record: a name of up to 26 bytes, zero-filled, and the two number fields as given.
std::string record(const std::string& name, const std::string& score, const std::string& level) {
    // No field may exceed its width: the subtraction is unsigned, so a 27-byte name would wrap to
    // a huge count and throw. A field that is exactly full, such as "999999", gets no terminating
    // zero.
    std::string bytes = name + std::string(26 - name.size(), '\0');
    return bytes + score + std::string(6 - score.size(), '\0') + level + std::string(2 - level.size(), '\0');
}

void setRow(Game& game, int i, const char* name, int score, int level) {
    HighScoreEntry& row = game.highScores[i];
    // Clears the rest of the longer name that was there before, since the tests compare all 26
    // name bytes.
    std::memset(row.name, 0, sizeof row.name);
    std::strcpy(row.name, name);
    row.score = score;
    row.level = level;
}

bool isDefaultTable(const Game& game) {
    for (const HighScoreEntry& row : game.highScores)
        if (row.score != 0 || row.level != 0 || std::strcmp(row.name, DEFAULT_NAME) != 0) return false;
    // The best score is checked too, so that a rejected file cannot leave its score behind.
    return game.bestScore == 0;
}

// The file is read at start; the page must then draw whatever it held.
void startWith(GameFixture& fx, const std::string* bytes) {
    // A null pointer means no file at all; a pointer to an empty string creates a file of zero
    // bytes.
    if (bytes) writeFile(fx.dir + "/score.dat", *bytes);
    fx.start();
    fx.game.drawScorePage(1);
    fx.game.drawScorePage(2);
}

}  // namespace

TEST(ScoreFile, WritesTheFormatByteForByte) {
    GameFixture fx(Build::gdi);
    fx.start();
    Game& game = fx.game;
    // Seven digits do not fit the six-byte field; the file must hold 999999, not the cut-off
    // 123456.
    setRow(game, 0, "kite", 1234567, 99);
    setRow(game, 1, "abcdefghijklmnopqrstuvwxy", 999999, 10);
    setRow(game, 2, "x", 5, 9);
    for (int i = 3; i < HIGH_SCORE_ROWS; ++i) setRow(game, i, "", 0, 0);
    EXPECT_TRUE(writeScoreFile("score.dat", game.highScores));

    std::string expected =
        record("kite", "999999", "99") + record("abcdefghijklmnopqrstuvwxy", "999999", "10") + record("x", "5", "9");
    for (int i = 3; i < HIGH_SCORE_ROWS; ++i) expected += record("", "0", "0");
    EXPECT_EQ(readFile("score.dat"), expected);
    EXPECT_EQ(game.highScores[0].score, 1234567) << "only the file is limited to six digits";
    EXPECT_FALSE(fs::exists("score.dat.new"));

    // Saving again replaces the file that is now there.
    setRow(game, 2, "y", 6, 1);
    EXPECT_TRUE(writeScoreFile("score.dat", game.highScores));
    // Byte 68 is 2 * 34, the start of the third record.
    EXPECT_EQ(readFile("score.dat").substr(68, 34), record("y", "6", "1"));
}

TEST(ScoreFile, ReadsBackWhatWasSaved) {
    std::string bytes;
    {
        GameFixture writer(Build::ddraw);
        writer.start();
        // Levels run from 0 to 9 * 11 = 99, the largest that two digits hold.
        for (int i = 0; i < HIGH_SCORE_ROWS; ++i)
            setRow(writer.game, i, i % 2 ? "odd row" : "even row", 9000 - i, i * 11);
        writeScoreFile("score.dat", writer.game.highScores);
        bytes = readFile("score.dat");
    }
    GameFixture fx(Build::gdi);
    startWith(fx, &bytes);
    for (int i = 0; i < HIGH_SCORE_ROWS; ++i) {
        EXPECT_STREQ(fx.game.highScores[i].name, i % 2 ? "odd row" : "even row");
        EXPECT_EQ(fx.game.highScores[i].score, 9000 - i);
        EXPECT_EQ(fx.game.highScores[i].level, i * 11);
    }
    EXPECT_EQ(fx.game.bestScore, 9000);
}

TEST(ScoreFile, MissingEmptyOrShortFilesGiveTheDefaultTable) {
    // 306 + 32 = 338 bytes: nine whole records and a tenth that ends just before its level. The
    // nine must be dropped as well.
    const std::string tenthWithoutLevel = std::string(9 * 34, 'x') + record("kite", "500", "3").substr(0, 32);
    const std::optional<std::string> files[] = {std::nullopt, std::string(), record("kite", "500", "3"),
                                                tenthWithoutLevel};
    for (const std::optional<std::string>& bytes : files) {
        GameFixture fx(Build::gdi);
        startWith(fx, bytes ? &*bytes : nullptr);
        EXPECT_TRUE(isDefaultTable(fx.game)) << (bytes ? bytes->size() : 0) << " bytes";
    }
}

// Each field as the game reads it: the leading digits, a name of all 26 bytes
// ended by the zeros after it; the last level may be cut to one byte, and
// anything after the tenth record is not read.
TEST(ScoreFile, ReadsOddButCompleteFilesFieldByField) {
    // "12ab34" reads as 12 and "x5" as 0. The second record fills every field, so nothing but the
    // field widths separates name, score and level.
    std::string bytes = record("", "12ab34", "x5") + std::string(26, 'n') + "999999" + "99";
    // A minus sign is not a digit, so "-5" gives 0.
    for (int i = 2; i < HIGH_SCORE_ROWS; ++i) bytes += record("row", "-5", "7");
    for (const std::string& ending : {std::string(), std::string(1000, '3')}) {
        GameFixture fx(Build::gdi);
        const std::string file = bytes + ending;
        startWith(fx, &file);
        const Game& game = fx.game;
        EXPECT_EQ(game.highScores[0].score, 12);
        EXPECT_EQ(game.highScores[0].level, 0);
        EXPECT_STREQ(game.highScores[0].name, "");
        EXPECT_EQ(std::string(game.highScores[1].name), std::string(26, 'n'));
        EXPECT_EQ(game.highScores[1].score, 999999);
        EXPECT_EQ(game.highScores[9].score, 0);
        EXPECT_EQ(game.highScores[9].level, 7);
    }
    GameFixture fx(Build::gdi);
    // Leaves 339 bytes, ending in the first byte of the tenth level, which then becomes '4'.
    std::string lastLevelOneByte = bytes.substr(0, bytes.size() - 1);
    lastLevelOneByte.back() = '4';
    startWith(fx, &lastLevelOneByte);
    EXPECT_EQ(fx.game.highScores[9].level, 4);
    EXPECT_FALSE(isDefaultTable(fx.game));
}

TEST(ScoreFile, SurvivesGarbage) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(6);
    // One record, the shortest complete file, the exact size, one byte over, and far over.
    for (size_t size : {34u, 339u, 340u, 341u, 4096u}) {
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        GameFixture fx(Build::ddraw);
        startWith(fx, &bytes);
        for (const HighScoreEntry& row : fx.game.highScores) {
            EXPECT_LE(std::strlen(row.name), 26u);
            EXPECT_LE(row.score, 999999);
            EXPECT_LE(row.level, 99);
        }
    }
}

TEST(ScoreFile, ReadsAFileThatMayOnlyBeRead) {
    std::string bytes;
    for (int i = 0; i < HIGH_SCORE_ROWS; ++i) bytes += record("kite", "700", "2");
    GameFixture fx(Build::gdi);
    const std::string path = fx.dir + "/score.dat";
    writeFile(path, bytes);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // "r+b" asks for write access without truncating, so the probe leaves the contents alone.
    if (std::FILE* writable = std::fopen(path.c_str(), "r+b")) {
        std::fclose(writable);
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "this user may write a read-only file (root), so both ways of opening it succeed";
    }
    fx.start();
    // The default table has a best score of 0, so 700 can only come from the file.
    EXPECT_EQ(fx.game.bestScore, 700);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
// A disk that fills up while saving: the old table stays as it was.
TEST(ScoreFile, AFailedSaveLeavesTheOldFile) {
    std::string old;
    for (int i = 0; i < HIGH_SCORE_ROWS; ++i) old += record("old", "100", "1");
    GameFixture fx(Build::gdi);
    startWith(fx, &old);
    setRow(fx.game, 0, "new", 200, 2);

    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // 100 bytes end inside the third record, so the 340-byte table cannot be written whole.
    // Lowering only the soft limit allows it to be raised again afterwards.
    small.rlim_cur = 100;
    // Ignored before the limit is set, because by default this signal ends the process; when
    // ignored, the write reports an error instead.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_FALSE(writeScoreFile("score.dat", fx.game.highScores));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readFile("score.dat"), old);
    EXPECT_FALSE(fs::exists("score.dat.new"));
    // With the limit lifted the same rows save, so the failed attempt did not harm the table in
    // memory.
    EXPECT_TRUE(writeScoreFile("score.dat", fx.game.highScores));
    EXPECT_EQ(readFile("score.dat").substr(0, 34), record("new", "200", "2"));
}
#endif
