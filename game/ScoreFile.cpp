// "score.dat": ten records of a 26-byte name, a 6-byte score and a 2-byte
// level, in decimal ASCII without leading zeros, row 0 first.

#include "game/Game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr char SCORE_FILE[] = "score.dat";
// Written completely before it replaces the table, so a crash or a full
// disk while saving leaves the old table as it was.
constexpr char SCORE_FILE_NEW[] = "score.dat.new";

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

}  // namespace

// Fills rows as it reads them; 0 when the file is missing or ends before the
// tenth record has a byte of each field (the caller then sets the defaults).
int Game::loadScores() {
    std::FILE* file = std::fopen(SCORE_FILE, "rb");
    if (!file) return 0;
    bool complete = true;
    for (int row = 0; row < HIGH_SCORE_ROWS && complete; ++row) complete = readRecord(file, highScores[row]);
    std::fclose(file);
    return complete ? 1 : 0;
}

// A table that cannot be saved stays in memory for the rest of the run.
void Game::saveScores() {
    char bytes[HIGH_SCORE_ROWS * RECORD_SIZE];
    for (int row = 0; row < HIGH_SCORE_ROWS; ++row) writeRecord(highScores[row], bytes + row * RECORD_SIZE);
    std::error_code error;
    if (!writeWholeFile(SCORE_FILE_NEW, bytes, sizeof bytes)) {
        std::filesystem::remove(SCORE_FILE_NEW, error);
        return;
    }
    std::filesystem::rename(SCORE_FILE_NEW, SCORE_FILE, error);
    if (error) std::filesystem::remove(SCORE_FILE_NEW, error);
}
