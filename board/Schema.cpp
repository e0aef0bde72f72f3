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

// Step 3: one game, one row (a key on the game itself beside the ticket and
// the file; the rows before it have none, so none of them can collide);
// progress reports keyed on their hash too, so a made-up hash cannot shadow
// the genuine report of its frame; and the slots of the tickets each client
// holds within the start window.
std::string gameStep(Dialect dialect) {
    const bool pg = dialect == Dialect::postgresql;
    return std::string("ALTER TABLE runs ADD COLUMN ") + (pg ? "IF NOT EXISTS " : "") +
           "game_key TEXT;"
           "CREATE UNIQUE INDEX IF NOT EXISTS runs_game ON runs (game_key);"
           "DROP TABLE IF EXISTS progress_keyed;"
           "CREATE TABLE progress_keyed (ticket_id TEXT NOT NULL, frame BIGINT NOT NULL, checkpoint TEXT NOT NULL,"
           " received_ms BIGINT NOT NULL, PRIMARY KEY (ticket_id, frame, checkpoint));"
           "INSERT INTO progress_keyed (ticket_id, frame, checkpoint, received_ms)"
           " SELECT ticket_id, frame, checkpoint, received_ms FROM progress;"
           "DROP TABLE progress;"
           "ALTER TABLE progress_keyed RENAME TO progress;"
           "CREATE INDEX IF NOT EXISTS progress_age ON progress (received_ms);"
           "CREATE TABLE IF NOT EXISTS ticket_slots (bucket TEXT NOT NULL, slot INTEGER NOT NULL,"
           " issued_ms BIGINT NOT NULL, PRIMARY KEY (bucket, slot));";
}

// Step 4: a count of the table's changes, moved by the database itself on
// every statement that makes, changes or removes rows, so that every
// instance learns of a row made or hidden by any other (or by a host's own
// statement) from one small read.
std::string changesStep(Dialect dialect) {
    const std::string counter =
        "CREATE TABLE table_changes (id INTEGER PRIMARY KEY CHECK (id = 1), count BIGINT NOT NULL);"
        "INSERT INTO table_changes (id, count) VALUES (1, 0);";
    if (dialect == Dialect::postgresql)
        return counter +
               "CREATE FUNCTION table_changed() RETURNS trigger LANGUAGE plpgsql AS"
               " $$ BEGIN UPDATE table_changes SET count = count + 1; RETURN NULL; END $$;"
               "CREATE TRIGGER runs_changed AFTER INSERT OR UPDATE OR DELETE ON runs"
               " FOR EACH STATEMENT EXECUTE FUNCTION table_changed();";
    std::string triggers;
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
        triggers += std::string("CREATE TRIGGER runs_changed_") + event + " AFTER " + event +
                    " ON runs BEGIN UPDATE table_changes SET count = count + 1; END;";
    return counter + triggers;
}

std::string step(Dialect dialect, int number) {
    switch (number) {
        case 1: return firstStep(dialect);
        case 2: return programStep(dialect);
        case 3: return gameStep(dialect);
        case 4: return changesStep(dialect);
    }
    return "";
}

// Two instances starting together on one PostgreSQL: one upgrades, the
// other waits for the lock and then finds nothing left to do.
std::string begin(Dialect dialect) {
    return dialect == Dialect::postgresql ? "BEGIN; SELECT pg_advisory_xact_lock(4227001);" : "BEGIN IMMEDIATE;";
}

// Inside the step's transaction: fails unless the database still stands at
// this version, so a step another instance applied while this one waited for
// the lock is never applied twice (PostgreSQL's IF NOT EXISTS would let it
// run again; SQLite fails on what is already there).
std::string stillAt(Dialect dialect, int version) {
    return dialect == Dialect::postgresql
               ? "SELECT 1 / (SELECT COUNT(*) FROM schema_version WHERE version = " + std::to_string(version) +
                     ")::INTEGER;"
               : "";
}

}  // namespace

int schemaVersion(Database& db) {
    const auto rows = db.query("SELECT version FROM schema_version", {});
    return rows.empty() ? 0 : static_cast<int>(columnNumber(rows[0][0]));
}

void upgradeSchema(Database& db, int target) {
    db.script(begin(db.dialect()) +
              "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
              "INSERT INTO schema_version (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version);"
              "COMMIT;");
    for (;;) {
        const int version = schemaVersion(db);
        if (version > SCHEMA_VERSION)
            throw std::runtime_error("the database's schema (" + std::to_string(version) +
                                     ") is newer than this program's (" + std::to_string(SCHEMA_VERSION) + ")");
        if (version >= target) return;
        // Another instance may take the lock first and apply the same step: this
        // one then fails and, finding the number moved on, carries on from there.
        const std::string next = std::to_string(version + 1);
        try {
            db.script(begin(db.dialect()) + stillAt(db.dialect(), version) + step(db.dialect(), version + 1) +
                      "UPDATE schema_version SET version = " + next + " WHERE version = " + std::to_string(version) +
                      ";COMMIT;");
        } catch (const DatabaseUnavailable&) {
            throw;
        } catch (const std::exception&) {
            if (schemaVersion(db) == version) throw;
        }
    }
}
