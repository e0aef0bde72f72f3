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
    bool hidden = false;          // taken off the table
};

// Where a row stands on the table: its place from 1, among so many rows.
struct Standing {
    int64_t place = 0;
    int64_t of = 0;
};

enum class Insertion { made, sameReplay, ticketSpent, sameGame };

// Reports kept for one checkpoint frame of a ticket, made-up hashes among
// them: enough that a few cannot crowd out the genuine one, few enough that
// no number of clients grows a ticket's reports without bound.
constexpr int REPORTS_PER_FRAME = 4;

class Storage {
public:
    // Opens the database and brings its schema up to date.
    explicit Storage(std::unique_ptr<Database> db);

    // False when the report was there before, or its frame holds
    // REPORTS_PER_FRAME reports already.
    bool addReport(const std::string& ticketId, const ProgressReport& report);
    // Every report kept, in frame order (and by arrival within a frame).
    std::vector<ProgressReport> reports(const std::string& ticketId);
    // When the ticket's earliest report arrived.
    std::optional<int64_t> firstReportMs(const std::string& ticketId);

    bool ticketSpent(const std::string& ticketId);
    std::optional<Row> rowByReplay(const std::string& sha256);
    // Makes the row (filling its id), or finds why it cannot: the same replay
    // made a row before (row is then that row), the ticket is spent, or
    // another file of the same game made a row. An empty game key is no key.
    Insertion insertRun(const std::string& ticketId, Row& row, const std::string& gameKey,
                        const std::vector<uint8_t>& replay);

    // Rows dated from sinceSeconds on (0: all), best first.
    std::vector<Row> table(int limit, int offset, int64_t sinceSeconds = 0);
    // Every row dated from sinceSeconds on, hidden ones too, best first.
    std::vector<Row> listing(int64_t sinceSeconds);
    std::vector<Row> rows(const std::vector<int64_t>& ids);
    Standing standing(const Row& row);
    std::optional<std::vector<uint8_t>> replay(const std::string& sha256);
    bool hide(int64_t id);
    // A number that moves whenever a row is made, changed or removed, by any
    // instance or statement.
    int64_t tableChanges();
    // Every stored replay, hidden rows' too, one at a time.
    void eachReplay(const std::function<void(const Row&, const std::vector<uint8_t>&)>& visit);

    // Counts one request in the bucket's minute; the count so far.
    int64_t countRequest(const std::string& bucket, int64_t minute);
    // Takes one of the bucket's slots, each held for windowMs from its
    // taking; false when all are held. Exact across instances: a slot is a
    // row, taken only where it is free.
    bool takeSlot(const std::string& bucket, int slots, int64_t nowMs, int64_t windowMs);
    // Drops request counts of past minutes, reports older than the oldest
    // ticket still valid, and slots freed long ago.
    void prune(int64_t nowMs, int64_t reportLifetimeMs);

    // The database's clock, the one clock of every instance sharing it.
    int64_t clockMs() { return db->clockMs(); }

    Database& database() { return *db; }

private:
    std::vector<Row> rowsFrom(const std::vector<ResultRow>& result);
    std::unique_ptr<Database> db;
};
