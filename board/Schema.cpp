#include "board/Schema.h"

#include <string>

namespace {

// Step 1: the rows with their replays, the progress reports of games in
// play, and the per-address request counts of the rate limits.
std::string firstStep(Dialect dialect) {
    const bool pg = dialect == Dialect::postgresql;
    return std::string("CREATE TABLE IF NOT EXISTS runs (") +
           (pg ? "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY," : "id INTEGER PRIMARY KEY AUTOINCREMENT,") +
           " ticket_id TEXT NOT NULL UNIQUE,"
           " sha256 TEXT NOT NULL UNIQUE,"
           " name TEXT NOT NULL,"
           " score INTEGER NOT NULL,"
           " level INTEGER NOT NULL,"
           " date BIGINT NOT NULL,"
           " version TEXT NOT NULL,"
           " hidden INTEGER NOT NULL DEFAULT 0,"
           " replay " +
           (pg ? "BYTEA" : "BLOB") +
           " NOT NULL);"
           "CREATE INDEX IF NOT EXISTS runs_order ON runs (hidden, score DESC, level DESC, date, id);"
           "CREATE TABLE IF NOT EXISTS progress (ticket_id TEXT NOT NULL, frame BIGINT NOT NULL, received_ms BIGINT "
           "NOT NULL,"
           " checkpoint TEXT NOT NULL, PRIMARY KEY (ticket_id, frame));"
           "CREATE INDEX IF NOT EXISTS progress_age ON progress (received_ms);"
           "CREATE TABLE IF NOT EXISTS request_counts (bucket TEXT NOT NULL, minute BIGINT NOT NULL, count BIGINT NOT "
           "NULL,"
           " PRIMARY KEY (bucket, minute));";
}

// Step 2: the program that recorded each row; the rows before it came from the page.
std::string programStep(Dialect dialect) {
    return std::string("ALTER TABLE runs ADD COLUMN ") + (dialect == Dialect::postgresql ? "IF NOT EXISTS " : "") +
           "program TEXT NOT NULL DEFAULT 'web';";
}

std::string step(Dialect dialect, int number) {
    switch (number) {
        case 1: return firstStep(dialect);
        case 2: return programStep(dialect);
    }
    return "";
}

// Two instances starting together on one PostgreSQL: one upgrades, the
// other waits for the lock and then finds nothing left to do.
std::string begin(Dialect dialect) {
    return dialect == Dialect::postgresql ? "BEGIN; SELECT pg_advisory_xact_lock(4227001);" : "BEGIN IMMEDIATE;";
}

}  // namespace

int schemaVersion(Database& db) {
    const auto rows = db.query("SELECT version FROM schema_version", {});
    return rows.empty() ? 0 : static_cast<int>(columnNumber(rows[0][0]));
}

void upgradeSchema(Database& db) {
    db.script(begin(db.dialect()) +
              "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
              "INSERT INTO schema_version (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version);"
              "COMMIT;");
    for (;;) {
        const int version = schemaVersion(db);
        if (version > SCHEMA_VERSION)
            throw std::runtime_error("the database's schema (" + std::to_string(version) +
                                     ") is newer than this program's (" + std::to_string(SCHEMA_VERSION) + ")");
        if (version == SCHEMA_VERSION) return;
        // Another instance may take the lock first and apply the same step: this
        // one then fails on what is already there (SQLite has no ADD COLUMN IF
        // NOT EXISTS) and, finding the number moved on, carries on from there.
        const std::string next = std::to_string(version + 1);
        try {
            db.script(begin(db.dialect()) + step(db.dialect(), version + 1) + "UPDATE schema_version SET version = " +
                      next + " WHERE version = " + std::to_string(version) + ";COMMIT;");
        } catch (const DatabaseUnavailable&) {
            throw;
        } catch (const std::exception&) {
            if (schemaVersion(db) == version) throw;
        }
    }
}
