// Feeds arbitrary bytes to the game as score.dat, then saves the table it read and reads that
// back: the second table must equal the first, and every row must fit the file's fields. A new
// row merged into the file as it was keeps it whole and lands where the ordering rule puts it.
#include "game/Game.h"
#include "game/ScoreFile.h"
#include "shell/scripted/ScriptedHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

constexpr size_t NAME_FIELD = 26;
constexpr int32_t SCORE_FIELD_MAX = 999999;
constexpr int32_t LEVEL_FIELD_MAX = 99;

// A game that is never initialised: reading and saving the table needs no display.
struct ScoreGame {
    FakeClock clock;
    ScriptedHost host{clock, 1.0 / 60};
    Game game{Build::gdi, host, clock, []() -> SurfaceTable* { return nullptr; }};
};

void writeInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen("score.dat", "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
}

bool fitsTheFile(const HighScoreEntry& row) {
    // The name comes from the field's 26 bytes alone; the rest of the array stays zero.
    for (size_t i = NAME_FIELD; i < sizeof row.name; ++i)
        if (row.name[i] != 0) return false;
    return row.score >= 0 && row.score <= SCORE_FIELD_MAX && row.level >= 0 && row.level <= LEVEL_FIELD_MAX;
}

}  // namespace

// The game reads and writes score.dat in its working directory: give it a private one, gone at exit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string dir = (std::filesystem::temp_directory_path() / "quarzo-score-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeInput(data, size);
    ScoreGame first;
    if (!first.game.loadScores()) return 0;
    for (const HighScoreEntry& row : first.game.highScores)
        if (!fitsTheFile(row)) __builtin_trap();

    if (!writeScoreFile("score.dat", first.game.highScores)) std::abort();
    ScoreGame second;
    if (!second.game.loadScores()) __builtin_trap();
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row)
        if (!sameRow(first.game.highScores[row], second.game.highScores[row])) __builtin_trap();

    // A game as good as the first row, its name confirmed, into the file as it was.
    writeInput(data, size);
    ScoreGame third;
    third.game.score = first.game.highScores[0].score;
    third.game.insertHighScore();
    third.game.saveScores();
    ScoreRows merged;
    if (!readScoreFile("score.dat", merged)) __builtin_trap();
    for (const HighScoreEntry& row : merged)
        if (!fitsTheFile(row)) __builtin_trap();
    const int placed = rowForScore(first.game.highScores, third.game.score);
    if (placed < HIGH_SCORE_ROWS && std::strspn(merged[placed].name, " ") != NAME_LENGTH) __builtin_trap();
    return 0;
}
