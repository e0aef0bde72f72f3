// "score.dat": ten records of a 26-byte name, a 6-byte score and a 2-byte
// level, in decimal ASCII without leading zeros, row 0 first.

#include "game/ScoreFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

// Written completely before it replaces the table, so a crash or a full
// disk while saving leaves the old table as it was.
constexpr char NEW_FILE_SUFFIX[] = ".new";
// Windows will not replace a file that another program has open (a virus
// scanner, another copy reading it at its start, a backup); such holds pass
// soon, so the replacing is tried for about a second. Elsewhere a refusal
// does not pass by waiting.
#ifdef _WIN32
constexpr int REPLACE_TRIES = 50;
#else
constexpr int REPLACE_TRIES = 1;
#endif
constexpr auto REPLACE_PAUSE = std::chrono::milliseconds(20);
constexpr char DEFAULT_NAME[] = "........the kites........";

constexpr size_t NAME_FIELD = 26;
constexpr size_t SCORE_FIELD = 6;
constexpr size_t LEVEL_FIELD = 2;
constexpr size_t RECORD_SIZE = NAME_FIELD + SCORE_FIELD + LEVEL_FIELD;
// The largest score the field holds.
constexpr int32_t SCORE_FIELD_MAX = 999999;

// The leading decimal digits of a field; the rest from the first non-digit is ignored.
int32_t readDigits(const char* field, size_t length) {
    int32_t value = 0;
    for (size_t i = 0; i < length && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
    return value;
}

// Reads one field; false when the file had no byte left for it. A field cut
// short by the end of the file still counts.
bool readField(std::FILE* file, char* field, size_t size, size_t& got) {
    got = std::fread(field, 1, size, file);
    return got > 0;
}

bool readRecord(std::FILE* file, HighScoreEntry& entry) {
    char number[SCORE_FIELD];
    size_t got = 0;
    std::memset(entry.name, 0, sizeof entry.name);
    if (!readField(file, entry.name, NAME_FIELD, got)) return false;
    if (!readField(file, number, SCORE_FIELD, got)) return false;
    entry.score = readDigits(number, got);
    if (!readField(file, number, LEVEL_FIELD, got)) return false;
    entry.level = readDigits(number, got);
    return true;
}

// The number's decimal text, cut to the field; zero bytes fill the rest.
void writeDigits(char* field, size_t size, long value) {
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%ld", value);
    std::memcpy(field, text, std::min(static_cast<size_t>(length), size));
}

void writeRecord(const HighScoreEntry& entry, char* record) {
    std::memset(record, 0, RECORD_SIZE);
    std::memcpy(record, entry.name, NAME_FIELD);
    // Cutting a longer score to its first six digits would save a much smaller one.
    writeDigits(record + NAME_FIELD, SCORE_FIELD, std::min(entry.score, SCORE_FIELD_MAX));
    writeDigits(record + NAME_FIELD + SCORE_FIELD, LEVEL_FIELD, entry.level);
}

#ifdef _WIN32
int processId() { return _getpid(); }
#else
int processId() { return static_cast<int>(getpid()); }
#endif

// Each process writes a file of its own: two copies that save at once
// without the lock must not write into, or rename away, each other's.
std::string newFilePath(const char* path) {
    return std::string(path) + "." + std::to_string(processId()) + NEW_FILE_SUFFIX;
}

bool replaceFile(const std::string& from, const char* to) {
    std::error_code error;
    for (int tries = 1;; ++tries) {
        std::filesystem::rename(from, to, error);
        if (!error || tries == REPLACE_TRIES) return !error;
        std::this_thread::sleep_for(REPLACE_PAUSE);
    }
}

// Only a file that is not there at all is the default table; one that is
// there but cannot be read now is not.
bool fileMissing(const char* path) {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

bool writeWholeFile(const char* path, const char* bytes, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// The rows of `rows` beyond those of `others`, each row of `others` standing
// for one equal row; they go to `beyond`, and their number is returned.
int rowsBeyond(const HighScoreEntry* rows, int count, const HighScoreEntry* others, int otherCount,
               HighScoreEntry* beyond) {
    bool matched[HIGH_SCORE_ROWS] = {};
    int found = 0;
    for (int i = 0; i < count; ++i) {
        int other = 0;
        while (other < otherCount && (matched[other] || !sameRow(others[other], rows[i]))) ++other;
        if (other < otherCount)
            matched[other] = true;
        else
            beyond[found++] = rows[i];
    }
    return found;
}

// Other copies of the game wait while this one holds it.
class ScoreFileLock {
public:
    explicit ScoreFileLock(GameHost& h) : host(h), held(h.lockFile(SCORE_LOCK_FILE, SCORE_LOCK_WAIT_MS)) {}
    ~ScoreFileLock() {
        if (held) host.unlockFile();
    }
    ScoreFileLock(const ScoreFileLock&) = delete;
    ScoreFileLock& operator=(const ScoreFileLock&) = delete;

private:
    GameHost& host;
    const bool held;
};

}  // namespace

bool readScoreFile(const char* path, ScoreRows& rows) {
    std::FILE* file = std::fopen(path, "rb");
    bool complete = file != nullptr;
    for (int row = 0; row < HIGH_SCORE_ROWS && complete; ++row) complete = readRecord(file, rows[row]);
    if (file) std::fclose(file);
    if (!complete)
        for (HighScoreEntry& row : rows) setDefaultRow(row);
    return complete;
}

bool writeScoreFile(const char* path, const ScoreRows& rows) {
    char bytes[HIGH_SCORE_ROWS * RECORD_SIZE];
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row) writeRecord(rows[row], bytes + row * RECORD_SIZE);
    const std::string newPath = newFilePath(path);
    if (writeWholeFile(newPath.c_str(), bytes, sizeof bytes) && replaceFile(newPath, path)) return true;
    std::error_code error;
    std::filesystem::remove(newPath, error);
    return false;
}

void setDefaultRow(HighScoreEntry& row) {
    row.score = 0;
    row.level = 0;
    std::memset(row.name, 0, sizeof row.name);
    std::memcpy(row.name, DEFAULT_NAME, sizeof DEFAULT_NAME);
}

int rowForScore(const ScoreRows& rows, int32_t score) {
    int row = 0;
    while (row < HIGH_SCORE_ROWS && rows[row].score >= score) ++row;
    return row;
}

int placeEntry(ScoreRows& rows, const HighScoreEntry& entry) {
    const int row = rowForScore(rows, entry.score);
    if (row == HIGH_SCORE_ROWS) return row;
    for (int below = HIGH_SCORE_ROWS - 1; below > row; --below) rows[below] = rows[below - 1];
    rows[row] = entry;
    return row;
}

bool sameRow(const HighScoreEntry& a, const HighScoreEntry& b) {
    return a.score == b.score && a.level == b.level && std::memcmp(a.name, b.name, NAME_FIELD) == 0;
}

// The tab's rows since `base` that the kept table has not gained since `base`
// either: a row this tab stored before is not added twice, and one that
// another tab's store overwrote is added again.
bool mergeNewRows(const ScoreRows& base, const ScoreRows& played, ScoreRows& kept) {
    ScoreRows fresh, arrived, missing;
    const int freshCount = rowsBeyond(played, HIGH_SCORE_ROWS, base, HIGH_SCORE_ROWS, fresh);
    const int arrivedCount = rowsBeyond(kept, HIGH_SCORE_ROWS, base, HIGH_SCORE_ROWS, arrived);
    const int missingCount = rowsBeyond(fresh, freshCount, arrived, arrivedCount, missing);
    bool gained = false;
    for (int i = 0; i < missingCount; ++i) gained = placeEntry(kept, missing[i]) < HIGH_SCORE_ROWS || gained;
    return gained;
}

int Game::loadScores() { return readScoreFile(SCORE_FILE, highScores) ? 1 : 0; }

// The table as score.dat holds it now, since another copy of the game may
// have saved meanwhile, with the rows this copy has not saved yet put in.
// False when the file is there but cannot be read whole (another program
// holds it, a synced folder's copy is online-only while offline): that is not
// an empty table.
bool Game::readScoresWithUnsaved(ScoreRows& rows) {
    if (!readScoreFile(SCORE_FILE, rows) && !fileMissing(SCORE_FILE)) return false;
    for (const HighScoreEntry& row : unsavedRows)
        if (row.score > 0) placeEntry(rows, row);
    return true;
}

// The lock keeps the other copies from saving between the reading and the
// writing; a lock not had in time does not hold up the game: the save goes
// ahead without it. Where the file cannot be read, the rows go into the table
// this copy shows, which already holds them. Rows that cannot be written stay
// shown and are written with the next save, or when the program ends.
void Game::saveScores() {
    if (entryRow > 0) placeEntry(unsavedRows, highScores[entryRow - 1]);
    if (unsavedRows[0].score <= 0) return;
    ScoreRows rows;
    {
        ScoreFileLock lock(host);
        if (!readScoresWithUnsaved(rows)) std::copy(std::begin(highScores), std::end(highScores), rows);
        if (!writeScoreFile(SCORE_FILE, rows)) return;
    }
    std::fill(std::begin(unsavedRows), std::end(unsavedRows), HighScoreEntry{});
    showScores(rows);
}

// Only the browser learns that another copy saved (its tabs tell each other);
// a row being typed keeps the table as it is until it is saved.
void Game::refreshScores() {
    if (entryRow > 0 || !host.scoreFileChangedElsewhere()) return;
    ScoreRows rows;
    if (readScoresWithUnsaved(rows)) showScores(rows);
}

// The rows take the file's names and numbers where they stand on the page.
void Game::showScores(const ScoreRows& rows) {
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row) {
        HighScoreEntry& shown = highScores[row];
        shown.score = rows[row].score;
        shown.level = rows[row].level;
        std::memcpy(shown.name, rows[row].name, sizeof shown.name);
    }
    bestScore = std::max(bestScore, highScores[0].score);
}
