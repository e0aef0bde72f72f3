#pragma once

// Everything the board keeps, on either database: the rows with their
// replays, the progress reports of games in play, and the request counts of
// the rate limits. Nothing else lives in an instance, so several may share
// one database.

#include "board/Database.h"
#include "board/Pace.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Row {
    int64_t id = 0;
    std::string name;
    int32_t score = 0;
    int32_t level = 0;
    int64_t date = 0;  // Unix seconds
    std::string version;
    std::string sha256;
    std::string program = "web";  // gdi, ddraw or web: what recorded it
};

// Where a row stands on the table: its place from 1, among so many rows.
struct Standing {
    int64_t place = 0;
    int64_t of = 0;
};

enum class Insertion { made, sameReplay, ticketSpent };

class Storage {
public:
    // Opens the database and brings its schema up to date.
    explicit Storage(std::unique_ptr<Database> db);

    // False when the ticket's frame was reported before (the first report stands).
    bool addReport(const std::string& ticketId, const ProgressReport& report);
    std::vector<ProgressReport> reports(const std::string& ticketId);
    std::optional<ProgressReport> firstReport(const std::string& ticketId);

    bool ticketSpent(const std::string& ticketId);
    std::optional<Row> rowByReplay(const std::string& sha256);
    // Makes the row (filling its id), or finds why it cannot: the same replay
    // made a row before (row is then that row), or the ticket is spent.
    Insertion insertRun(const std::string& ticketId, Row& row, const std::vector<uint8_t>& replay);

    std::vector<Row> table(int limit, int offset);
    std::vector<Row> rows(const std::vector<int64_t>& ids);
    Standing standing(const Row& row);
    std::optional<std::vector<uint8_t>> replay(const std::string& sha256);
    bool hide(int64_t id);
    // Every stored replay, hidden rows' too, one at a time.
    void eachReplay(const std::function<void(const Row&, const std::vector<uint8_t>&)>& visit);

    // Counts one request in the bucket's minute; the count so far.
    int64_t countRequest(const std::string& bucket, int64_t minute);
    // Drops request counts of past minutes and reports older than the oldest
    // ticket still valid.
    void prune(int64_t nowMs, int64_t reportLifetimeMs);

    Database& database() { return *db; }

private:
    std::vector<Row> rowsFrom(const std::vector<ResultRow>& result);
    std::unique_ptr<Database> db;
};
