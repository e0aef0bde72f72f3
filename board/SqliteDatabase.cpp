/*
 * Runs the board's SQL on one SQLite connection and hands every column back as text or raw bytes.
 * query and script each hold the same mutex for their whole run, so one statement's rows and error
 * text never mix with another thread's. The mutex is not recursive: neither may call the other
 * while holding it. Failures in query leave through fail, which sorts SQLite's codes into the
 * exceptions callers tell apart.
 */
#include "board/SqliteDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Must run before any other call on the connection, which could replace the code and the message
// it reads.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    const int code = sqlite3_extended_errcode(db);
    const std::string message = what + ": " + sqlite3_errmsg(db);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) throw UniqueViolation(message);
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, masks to 5,
    // SQLITE_BUSY.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_IOERR || code == SQLITE_CANTOPEN ||
        (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_IOERR)
        throw DatabaseUnavailable(message);
    throw std::runtime_error(message);
}

// PostgreSQL's $N as SQLite's ?N: the statements are the board's own text.
std::string numbered(const std::string& sql) {
    // The number is kept, so a statement may use $1 twice, or $3 before $1, and still bind each
    // value once. Every $ is changed, one inside a quoted literal too.
    std::string out = sql;
    for (char& c : out)
        if (c == '$') c = '?';
    return out;
}

void bind(sqlite3* db, sqlite3_stmt* statement, int index, const Parameter& parameter) {
    int result = SQLITE_OK;
    if (auto number = std::get_if<int64_t>(&parameter)) {
        result = sqlite3_bind_int64(statement, index, *number);
    } else if (auto text = std::get_if<std::string>(&parameter)) {
        result = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        const std::vector<uint8_t>& bytes = *std::get<Blob>(parameter).bytes;
        result = sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    if (result != SQLITE_OK) fail(db, "binding a parameter");
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) {
    // A failed open usually still leaves a handle, which carries the message and must be closed
    // here, as no destructor runs for a constructor that throws.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // A row answered 201 is on disk: it survives the machine's crash too.
    // Switching a new file to WAL does not wait for another connection doing
    // the same (the busy timeout does not apply), so that is tried again.
    for (int attempt = 0;; ++attempt) {
        const int result = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK) break;
        // The mask is needed because extended codes were turned on above. The pauses add up to 500
        // times 10 ms, about five seconds, like the busy timeout.
        if ((result & 0xFF) != SQLITE_BUSY || attempt == 500) fail(db, "choosing the journal");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    script("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db); }

std::vector<ResultRow> SqliteDatabase::query(const std::string& sql, const std::vector<Parameter>& parameters) {
    std::lock_guard<std::mutex> held(lock);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, numbered(sql).c_str(), -1, &raw, nullptr) != SQLITE_OK) fail(db, "preparing");
    // Finalizes the statement on every way out, and only after fail has read the error.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    for (size_t i = 0; i < parameters.size(); ++i) bind(db, raw, static_cast<int>(i + 1), parameters[i]);
    std::vector<ResultRow> rows;
    for (;;) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE) return rows;
        if (step != SQLITE_ROW) fail(db, "running a statement");
        ResultRow row;
        for (int column = 0; column < sqlite3_column_count(raw); ++column) {
            // SQLite gives a number as its decimal text here. The pointer lasts only until the
            // next step, so the bytes are copied; NULL and an empty value both become an empty
            // string.
            const void* data = sqlite3_column_blob(raw, column);
            const int size = sqlite3_column_bytes(raw, column);
            row.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
        }
        rows.push_back(std::move(row));
    }
}

void SqliteDatabase::script(const std::string& sql) {
    std::lock_guard<std::mutex> held(lock);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        // A script that fails after its BEGIN leaves the transaction open, and the next BEGIN on
        // this connection would then fail.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw std::runtime_error("running a script: " + text);
    }
}

int64_t SqliteDatabase::clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
