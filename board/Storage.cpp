/*
 * Keeps rows, replays, progress reports, request counts and ticket slots in the database, and
 * nothing in memory between calls. Each method is one or a few statements whose text results are
 * turned into numbers and Rows. Where instances may race, unique keys and upserts decide, and
 * RETURNING tells whether the statement took effect: no row back means it did not. The constructor
 * upgrades the schema first, since every query relies on its tables.
 */
#include "board/Storage.h"

#include "board/Schema.h"

#include <algorithm>
#include <cstdlib>

namespace {

// rowsFrom reads these by position, so the order here, its indexes and REPLAY_COLUMN change
// together.
constexpr char ROW_COLUMNS[] = "id, name, score, level, date, version, sha256, program, hidden";
constexpr size_t REPLAY_COLUMN = 9;                // after ROW_COLUMNS
constexpr int64_t SLOT_LIFETIME_MS = 3600 * 1000;  // longer than any start window
// The table's order, repeated by hand in standing() and in the sort of rows(): all three must
// agree. The id comes last so that no two rows tie.
constexpr char BEST_FIRST[] = " ORDER BY score DESC, level DESC, date, id";

uint64_t parseHash(const std::string& hex) { return std::strtoull(hex.c_str(), nullptr, 16); }

// Always 16 digits, 255 being 00000000000000ff: the text is part of the key of progress, so one
// hash must have one spelling.
std::string hashText(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::vector<ProgressReport> reportsFrom(const std::vector<ResultRow>& result) {
    std::vector<ProgressReport> reports;
    for (const ResultRow& r : result) reports.push_back({columnNumber(r[0]), columnNumber(r[1]), parseHash(r[2])});
    return reports;
}

}  // namespace

// An empty column, as NULL is read, gives 0; a caller that must tell them apart checks for empty
// first.
int64_t columnNumber(const std::string& column) { return std::strtoll(column.c_str(), nullptr, 10); }

Storage::Storage(std::unique_ptr<Database> database) : db(std::move(database)) { upgradeSchema(*db); }

std::vector<Row> Storage::rowsFrom(const std::vector<ResultRow>& result) {
    std::vector<Row> rows;
    for (const ResultRow& r : result)
        rows.push_back({columnNumber(r[0]), r[1], static_cast<int32_t>(columnNumber(r[2])),
                        static_cast<int32_t>(columnNumber(r[3])), columnNumber(r[4]), r[5], r[6], r[7], r[8] != "0"});
    return rows;
}

// Instances adding reports to one frame at once may each see room for one
// more: the frame then holds a few beyond the bound, never more.
bool Storage::addReport(const std::string& ticketId, const ProgressReport& report) {
    // No row comes back when the frame is full or when the same ticket, frame and hash are already
    // there.
    return !db->query(
                  "INSERT INTO progress (ticket_id, frame, checkpoint, received_ms)"
                  " SELECT CAST($1 AS TEXT), CAST($2 AS BIGINT), CAST($3 AS TEXT), CAST($4 AS BIGINT)"
                  " WHERE (SELECT COUNT(*) FROM progress WHERE ticket_id = $1 AND frame = $2) < $5"
                  " ON CONFLICT DO NOTHING RETURNING frame",
                  {ticketId, report.frame, hashText(report.checkpoint), report.receivedMs, int64_t{REPORTS_PER_FRAME}})
                .empty();
}

std::vector<ProgressReport> Storage::reports(const std::string& ticketId) {
    return reportsFrom(
        db->query("SELECT frame, received_ms, checkpoint FROM progress WHERE ticket_id = $1"
                  " ORDER BY frame, received_ms, checkpoint",
                  {ticketId}));
}

std::optional<int64_t> Storage::firstReportMs(const std::string& ticketId) {
    const auto found = db->query("SELECT MIN(received_ms) FROM progress WHERE ticket_id = $1", {ticketId});
    // MIN over no reports still returns one row, holding NULL, which reads as empty text.
    if (found.empty() || found[0][0].empty()) return std::nullopt;
    return columnNumber(found[0][0]);
}

bool Storage::ticketSpent(const std::string& ticketId) {
    return !db->query("SELECT 1 FROM runs WHERE ticket_id = $1", {ticketId}).empty();
}

std::optional<Row> Storage::rowByReplay(const std::string& sha256) {
    auto found = rowsFrom(db->query(std::string("SELECT ") + ROW_COLUMNS + " FROM runs WHERE sha256 = $1", {sha256}));
    if (found.empty()) return std::nullopt;
    return found[0];
}

// Inserts first and asks why only after a unique key refuses, so two instances sent the same game
// cannot both make a row.
Insertion Storage::insertRun(const std::string& ticketId, Row& row, const std::string& gameKey,
                             const std::vector<uint8_t>& replay) {
    try {
        // NULLIF stores an empty game key as NULL, and a unique index lets any number of NULLs
        // stand side by side.
        const auto made = db->query(
            "INSERT INTO runs (ticket_id, sha256, name, score, level, date, version, program, replay, game_key)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, NULLIF($10, '')) RETURNING id",
            {ticketId, row.sha256, row.name, int64_t{row.score}, int64_t{row.level}, row.date, row.version, row.program,
             Blob{&replay}, gameKey});
        row.id = columnNumber(made.at(0).at(0));
        return Insertion::made;
    } catch (const UniqueViolation&) {
        // The replay is looked up first because a file sent again breaks the ticket's key as well,
        // and should be answered with its earlier row. If neither the file nor the ticket is
        // found, the game key is what collided.
        if (auto earlier = rowByReplay(row.sha256)) {
            row = *earlier;
            return Insertion::sameReplay;
        }
        return ticketSpent(ticketId) ? Insertion::ticketSpent : Insertion::sameGame;
    }
}

std::vector<Row> Storage::table(int limit, int offset, int64_t sinceSeconds) {
    return rowsFrom(db->query(std::string("SELECT ") + ROW_COLUMNS + " FROM runs WHERE hidden = 0 AND date >= $3" +
                                  BEST_FIRST + " LIMIT $1 OFFSET $2",
                              {int64_t{limit}, int64_t{offset}, sinceSeconds}));
}

std::vector<Row> Storage::listing(int64_t sinceSeconds) {
    return rowsFrom(
        db->query(std::string("SELECT ") + ROW_COLUMNS + " FROM runs WHERE date >= $1" + BEST_FIRST, {sinceSeconds}));
}

// The place is the count of visible rows ahead plus one: with scores 900, 700 and 700, the
// later-dated 700 has two ahead and stands third of 3. The row needs its id, the last tie-break.
// COALESCE turns the NULL sum of an empty table into 0.
Standing Storage::standing(const Row& row) {
    const auto counted = db->query(
        "SELECT COUNT(*), COALESCE(SUM(CASE WHEN score > $1 OR (score = $1 AND level > $2)"
        " OR (score = $1 AND level = $2 AND (date < $3 OR (date = $3 AND id < $4))) THEN 1 ELSE 0 END), 0)"
        " FROM runs WHERE hidden = 0",
        {int64_t{row.score}, int64_t{row.level}, row.date, row.id});
    return {columnNumber(counted.at(0).at(1)) + 1, columnNumber(counted.at(0).at(0))};
}

// Unknown and hidden ids are left out, so fewer rows than ids may come back.
std::vector<Row> Storage::rows(const std::vector<int64_t>& ids) {
    std::vector<Row> found;
    for (int64_t id : ids) {
        auto one =
            rowsFrom(db->query(std::string("SELECT ") + ROW_COLUMNS + " FROM runs WHERE id = $1 AND hidden = 0", {id}));
        found.insert(found.end(), one.begin(), one.end());
    }
    std::sort(found.begin(), found.end(), [](const Row& a, const Row& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.level != b.level) return a.level > b.level;
        if (a.date != b.date) return a.date < b.date;
        return a.id < b.id;
    });
    // std::unique drops only neighbours; the sort has put copies of a row asked for twice side by
    // side.
    found.erase(std::unique(found.begin(), found.end(), [](const Row& a, const Row& b) { return a.id == b.id; }),
                found.end());
    return found;
}

std::optional<std::vector<uint8_t>> Storage::replay(const std::string& sha256) {
    auto found = db->query("SELECT replay FROM runs WHERE sha256 = $1 AND hidden = 0", {sha256});
    if (found.empty()) return std::nullopt;
    return db->blob(found[0][0]);
}

// True for a row already hidden too, as the update matches on the id alone; false only when there
// is no such row.
bool Storage::hide(int64_t id) {
    return !db->query("UPDATE runs SET hidden = 1 WHERE id = $1 RETURNING id", {id}).empty();
}

int64_t Storage::tableChanges() { return columnNumber(db->query("SELECT count FROM table_changes", {}).at(0).at(0)); }

void Storage::eachReplay(const std::function<void(const Row&, const std::vector<uint8_t>&)>& visit) {
    // Only the ids are read at once, then one replay at a time, so memory never holds them all. A
    // row deleted meanwhile is skipped below, and one added later is not visited.
    const auto ids = db->query("SELECT id FROM runs ORDER BY id", {});
    for (const ResultRow& id : ids) {
        auto found =
            db->query(std::string("SELECT ") + ROW_COLUMNS + ", replay FROM runs WHERE id = $1", {columnNumber(id[0])});
        if (found.empty()) continue;
        visit(rowsFrom(found)[0], db->blob(found[0][REPLAY_COLUMN]));
    }
}

// One statement both adds and reads, so requests counted at once by several instances each get
// their own number, starting from 1.
int64_t Storage::countRequest(const std::string& bucket, int64_t minute) {
    const auto counted = db->query(
        "INSERT INTO request_counts (bucket, minute, count) VALUES ($1, $2, 1)"
        " ON CONFLICT (bucket, minute) DO UPDATE SET count = request_counts.count + 1 RETURNING count",
        {bucket, minute});
    return columnNumber(counted.at(0).at(0));
}

bool Storage::takeSlot(const std::string& bucket, int slots, int64_t nowMs, int64_t windowMs) {
    // A slot is free again exactly at the window's end: at 100000 with a window of 60000, one
    // issued at 40000 is free and one at 40001 is held.
    const int64_t freedBefore = nowMs - windowMs;
    std::vector<bool> held(static_cast<size_t>(slots));
    for (const ResultRow& r :
         db->query("SELECT slot FROM ticket_slots WHERE bucket = $1 AND issued_ms > $2", {bucket, freedBefore})) {
        const int64_t slot = columnNumber(r[0]);
        // Rows numbered past the present count, left from a larger one, are ignored.
        if (slot >= 0 && slot < slots) held[static_cast<size_t>(slot)] = true;
    }
    // Another instance may take a free slot first: the next one is tried.
    for (int slot = 0; slot < slots; ++slot) {
        if (held[static_cast<size_t>(slot)]) continue;
        // The insert takes a slot that has no row, the update only one whose time is up; no row
        // back means another instance holds it now.
        if (!db->query("INSERT INTO ticket_slots (bucket, slot, issued_ms) VALUES ($1, $2, $3)"
                       " ON CONFLICT (bucket, slot) DO UPDATE SET issued_ms = excluded.issued_ms"
                       " WHERE ticket_slots.issued_ms <= $4 RETURNING slot",
                       {bucket, int64_t{slot}, nowMs, freedBefore})
                 .empty())
            return true;
    }
    return false;
}

void Storage::prune(int64_t nowMs, int64_t reportLifetimeMs) {
    // Keeps this minute and the one before: in minute 10, counts below 9 go.
    db->query("DELETE FROM request_counts WHERE minute < $1", {nowMs / 60000 - 1});
    db->query("DELETE FROM progress WHERE received_ms < $1", {nowMs - reportLifetimeMs});
    // Deleting a slot's row frees it, so this lifetime must not be shorter than the window given
    // to takeSlot.
    db->query("DELETE FROM ticket_slots WHERE issued_ms < $1", {nowMs - SLOT_LIFETIME_MS});
}
