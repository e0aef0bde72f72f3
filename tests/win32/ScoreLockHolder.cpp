// A second program for the score lock test: takes score.dat's lock, reads the
// table, and holds on for a while before saving a row of its own into what it
// read, as a copy of the game with a slow disk would.
//   score_lock_holder DIR MILLISECONDS

#include "game/ScoreFile.h"
#include "shell/FileLock.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    FileLock lock;
    if (error || !lock.lock(SCORE_LOCK_FILE, 0)) return 1;
    ScoreRows rows;
    readScoreFile(SCORE_FILE, rows);
    std::ofstream("held") << "held";
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    HighScoreEntry other;
    std::strcpy(other.name, "other");
    other.score = 900;
    other.level = 5;
    placeEntry(rows, other);
    return writeScoreFile(SCORE_FILE, rows) ? 0 : 1;
}
