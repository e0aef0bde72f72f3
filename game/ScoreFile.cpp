// "score.dat": ten records of a 26-byte name, a 6-byte score and a 2-byte
// level, in decimal ASCII without leading zeros, row 0 first.

#include "game/ScoreFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Written completely before it replaces the table, so a crash or a full
// disk while saving leaves the old table as it was.
constexpr char NEW_FILE_SUFFIX[] = ".new";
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

bool writeWholeFile(const char* path, const char* bytes, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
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
    const std::string newPath = std::string(path) + NEW_FILE_SUFFIX;
    std::error_code error;
    if (!writeWholeFile(newPath.c_str(), bytes, sizeof bytes)) {
        std::filesystem::remove(newPath, error);
        return false;
    }
    std::filesystem::rename(newPath, path, error);
    if (!error) return true;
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

// A row counts as new as often as it is in `played` more often than in `base`.
bool mergeNewRows(const ScoreRows& base, const ScoreRows& played, ScoreRows& kept) {
    bool matched[HIGH_SCORE_ROWS] = {};
    bool gained = false;
    for (const HighScoreEntry& row : played) {
        int old = 0;
        while (old < HIGH_SCORE_ROWS && (matched[old] || !sameRow(base[old], row))) ++old;
        if (old < HIGH_SCORE_ROWS)
            matched[old] = true;
        else
            gained = placeEntry(kept, row) < HIGH_SCORE_ROWS || gained;
    }
    return gained;
}

int Game::loadScores() { return readScoreFile(SCORE_FILE, highScores) ? 1 : 0; }

// The new row goes into the table as the file holds it now, since another
// copy of the game may have saved meanwhile; the lock keeps the others from
// saving between the reading and the writing. A lock not had in time does not
// hold up the game: the save goes ahead without it. A table that cannot be
// saved stays in memory as it is for the rest of the run.
void Game::saveScores() {
    if (entryRow <= 0) return;
    const HighScoreEntry entry = highScores[entryRow - 1];
    ScoreRows rows;
    {
        ScoreFileLock lock(host);
        readScoreFile(SCORE_FILE, rows);
        placeEntry(rows, entry);
        if (!writeScoreFile(SCORE_FILE, rows)) return;
    }
    showScores(rows);
}

// Only the browser learns that another copy saved (its tabs tell each other);
// a row being typed keeps the table as it is until it is saved.
void Game::refreshScores() {
    if (entryRow > 0 || !host.scoreFileChangedElsewhere()) return;
    ScoreRows rows;
    readScoreFile(SCORE_FILE, rows);
    showScores(rows);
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
