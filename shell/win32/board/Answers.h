#pragma once

// What the board's answers mean to a client (the API is docs/board-api.md):
// each body read into just the fields the client uses, and each status into
// what becomes of a replay file sent.

#include "game/WorldTable.h"

#include <cstdint>
#include <string>
#include <vector>

struct BoardTicket {
    std::string ticket;
    int32_t seed = 0;
    int64_t expires = 0;  // Unix seconds
};

// A 201 answer to POST /api/tickets; false for a body without a usable
// ticket, or whose expiry is not within two days of now (Unix seconds): no
// board issues such a ticket, and the client computes with its expiry.
bool readTicket(const std::string& body, int64_t now, BoardTicket& ticket);

// The rows of GET /api/table, best first; false for a body that is no table.
bool readTableRows(const std::string& body, std::vector<WorldTableRow>& rows);

enum class Verdict {
    sent,     // 200 or 201: the row is on the table
    later,    // the board is busy or away: keep the file and send it again
    refused,  // final: drop the file
};

struct SubmissionAnswer {
    Verdict verdict = Verdict::later;
    // Of a sent file: the row it made (0 if not told).
    int64_t id = 0;
    int32_t score = 0;
    // Of a sent file: its place on the table and the rows there (0 if not told).
    int64_t place = 0;
    int64_t of = 0;
    std::string reason;  // of a refused one: the board's words
};

// status 0: no answer at all (no network, no board, timed out).
SubmissionAnswer readSubmissionAnswer(int status, const std::string& body);

// The one line the world-table page shows for it.
std::string outcomeLine(const SubmissionAnswer& answer);

// The line on a sent file's row as the table read later lists it: its place
// among the rows (the table's first `limit`, best first), so that the line and
// the rows shown agree; `before` when the row is not listed and the table is
// shorter than `limit` (the row was taken off the table).
std::string sentLine(const SubmissionAnswer& answer, const std::vector<WorldTableRow>& rows, size_t limit,
                     const std::string& before);
