// A second program for the score file tests, as another program in the same
// folder would behave:
//   score_lock_holder lock DIR MILLISECONDS
//     takes score.dat's lock, reads the table, and holds on for a while before
//     saving a row of its own into what it read (a copy of the game with a
//     slow disk);
//   score_lock_holder open DIR MILLISECONDS
//     keeps score.dat open for reading, sharing reads and writes but not its
//     removal (a virus scanner or a backup tool), until the file "let-go"
//     appears or the time is up.
// Each writes the file "held" once it holds on.

#include "game/ScoreFile.h"
#include "shell/FileLock.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr DWORD POLL_MS = 5;

int saveAfterHolding(DWORD milliseconds) {
    FileLock lock;
    if (!lock.lock(SCORE_LOCK_FILE, 0)) return 1;
    ScoreRows rows;
    readScoreFile(SCORE_FILE, rows);
    std::ofstream("held") << "held";
    Sleep(milliseconds);
    HighScoreEntry other;
    std::strcpy(other.name, "other");
    other.score = 900;
    other.level = 5;
    placeEntry(rows, other);
    return writeScoreFile(SCORE_FILE, rows) ? 0 : 1;
}

int keepOpen(DWORD milliseconds) {
    const HANDLE file = CreateFileA(SCORE_FILE, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::ofstream("held") << "held";
    const DWORD start = GetTickCount();
    while (!std::filesystem::exists("let-go") && GetTickCount() - start < milliseconds) Sleep(POLL_MS);
    CloseHandle(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::error_code error;
    std::filesystem::current_path(argv[2], error);
    if (error) return 1;
    const DWORD milliseconds = static_cast<DWORD>(std::atoi(argv[3]));
    const std::string mode = argv[1];
    if (mode == "lock") return saveAfterHolding(milliseconds);
    if (mode == "open") return keepOpen(milliseconds);
    return 2;
}
