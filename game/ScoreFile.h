#pragma once

// "score.dat" and the rule that orders its rows, shared by every program and
// by every copy of a program that plays from the same folder.

#include "game/Game.h"

#include <cstdint>

using ScoreRows = HighScoreEntry[HIGH_SCORE_ROWS];

constexpr char SCORE_FILE[] = "score.dat";
// Held while a copy reads, merges and writes score.dat; never removed, so
// every copy locks the same file.
constexpr char SCORE_LOCK_FILE[] = "score.dat.lock";
// Longer than any save takes; a copy that holds the lock longer is stuck.
constexpr int SCORE_LOCK_WAIT_MS = 1500;

// The names, scores and levels as the file holds them; a missing file, or one
// that ends before its tenth record, gives the default table and false.
bool readScoreFile(const char* path, ScoreRows& rows);
// All ten rows; the file is replaced only once the new one is complete.
bool writeScoreFile(const char* path, const ScoreRows& rows);
// A row with the default name and nothing scored.
void setDefaultRow(HighScoreEntry& row);
// The row a score takes: below every row that has as many points or more;
// HIGH_SCORE_ROWS when it does not enter.
int rowForScore(const ScoreRows& rows, int32_t score);
// Puts the entry in its row: the rows below move down one and the last falls
// off. Returns the row, or HIGH_SCORE_ROWS when it did not enter.
int placeEntry(ScoreRows& rows, const HighScoreEntry& entry);
// The same name, score and level, as the file would hold them.
bool sameRow(const HighScoreEntry& a, const HighScoreEntry& b);
// Where copies keep the table apart and merge it later (the browser's tabs):
// the rows that `played` has and `base` has not go into `kept`, unless `kept`
// has gained them since `base` already. `base` is the kept table as this copy
// last read it; `played` is that with this copy's rows since. True when
// `kept` gained a row.
bool mergeNewRows(const ScoreRows& base, const ScoreRows& played, ScoreRows& kept);
