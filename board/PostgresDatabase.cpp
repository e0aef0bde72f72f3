/*
 * Runs the board's SQL over a pool of libpq connections. A request leases one, taken from the idle
 * list or newly opened, and the lease's end returns it or closes it. Failures become exceptions in
 * check, which tells a duplicate key, an unreachable server and a faulty statement apart. The
 * mutex guards the idle list alone, so connecting and querying do not hold up other requests.
 */
#include "board/PostgresDatabase.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cstdlib>
#include <memory>

namespace {

// Limits the connections kept, not those open at once: a 17th returned to a full list is closed.
constexpr size_t MAX_IDLE = 16;
constexpr char UNIQUE_VIOLATION[] = "23505";

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// Classes 08 (connection), 53 (resources), 57 (operator intervention, a
// shutdown among them) are the server's state, not the statement's fault.
bool unavailableState(const char* state) {
    // No state at all means that libpq itself failed, as when the connection was lost, and not
    // that the server rejected the statement.
    return !state || std::string(state, 2) == "08" || std::string(state, 2) == "53" || std::string(state, 2) == "57";
}

void check(pg_conn* connection, const Result& result) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    const std::string message = PQresultErrorMessage(result.get());
    // Tested first, so that callers can tell a duplicate from other failures. A null result has no
    // state and ends as DatabaseUnavailable below.
    if (state && std::string(state) == UNIQUE_VIOLATION) throw UniqueViolation(message);
    if (PQstatus(connection) != CONNECTION_OK || unavailableState(state)) throw DatabaseUnavailable(message);
    throw std::runtime_error(message);
}

// An idle connection has nothing to read unless the database is closing it
// (it restarted, or ended the session): such a one is dropped rather than
// failing the request that would use it.
bool stillOpen(pg_conn* connection) {
    // The zero timeout makes poll answer at once. A result of 0 means nothing is waiting; readable
    // data, a hang-up or a poll error all count as not open.
    pollfd socket{PQsocket(connection), POLLIN, 0};
    return PQstatus(connection) == CONNECTION_OK && poll(&socket, 1, 0) == 0;
}

}  // namespace

// A connection taken from the pool for one request, given back unless it broke.
class PostgresDatabase::Lease {
public:
    explicit Lease(PostgresDatabase& owner) : owner(owner), connection(owner.take()) {}
    // A connection still inside a transaction is closed too, or the next request would run its
    // statements in that transaction.
    ~Lease() {
        if (PQstatus(connection) == CONNECTION_OK && PQtransactionStatus(connection) == PQTRANS_IDLE)
            owner.give(connection);
        else
            PQfinish(connection);
    }
    pg_conn* get() const { return connection; }

private:
    PostgresDatabase& owner;
    pg_conn* connection;
};

PostgresDatabase::PostgresDatabase(const std::string& url) : url(url) {}

// Leased connections are not in the idle list, so requests must have ended before the database is
// destroyed.
PostgresDatabase::~PostgresDatabase() {
    for (pg_conn* connection : idle) PQfinish(connection);
}

// Tries idle connections, latest returned first, until one is still open; once the list is empty
// it connects anew or throws DatabaseUnavailable.
pg_conn* PostgresDatabase::take() {
    while (pg_conn* connection = takeIdle()) {
        if (stillOpen(connection)) return connection;
        PQfinish(connection);
    }
    // A database host that does not answer must not hold a request for long:
    // 5 s unless the URL says otherwise (its own values come after, and win).
    const char* keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"5", url.c_str(), nullptr};
    // The final 1 lets dbname hold a whole connection URL, which libpq expands in place.
    pg_conn* connection = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection) != CONNECTION_OK) {
        // Copied before PQfinish frees the text. A failed connection must be finished as well.
        const std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        throw DatabaseUnavailable(message);
    }
    // Terse messages leave out the detail line, where PostgreSQL puts the key values of a
    // duplicate, so the exceptions' texts do not carry them.
    PQsetErrorVerbosity(connection, PQERRORS_TERSE);
    Result quiet(PQexec(connection, "SET client_min_messages TO WARNING"), PQclear);
    return connection;
}

pg_conn* PostgresDatabase::takeIdle() {
    std::lock_guard<std::mutex> held(lock);
    if (idle.empty()) return nullptr;
    pg_conn* connection = idle.back();
    idle.pop_back();
    return connection;
}

void PostgresDatabase::give(pg_conn* connection) {
    std::lock_guard<std::mutex> held(lock);
    if (idle.size() < MAX_IDLE)
        idle.push_back(connection);
    else
        PQfinish(connection);
}

std::vector<ResultRow> PostgresDatabase::query(const std::string& sql, const std::vector<Parameter>& parameters) {
    std::vector<std::string> numbers;
    // The value pointers point into these strings. Without the reserve, a growing vector would
    // move them and leave earlier pointers dangling.
    numbers.reserve(parameters.size());
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Parameter& parameter : parameters) {
        if (auto number = std::get_if<int64_t>(&parameter)) {
            numbers.push_back(std::to_string(*number));
            values.push_back(numbers.back().c_str());
            lengths.push_back(0);
            formats.push_back(0);
        } else if (auto text = std::get_if<std::string>(&parameter)) {
            values.push_back(text->c_str());
            lengths.push_back(0);
            formats.push_back(0);
        } else {
            const std::vector<uint8_t>& bytes = *std::get<Blob>(parameter).bytes;
            values.push_back(reinterpret_cast<const char*>(bytes.data()));
            // The length counts for binary parameters, format 1; for text, format 0, libpq ignores
            // it and reads up to the terminating zero.
            lengths.push_back(static_cast<int>(bytes.size()));
            formats.push_back(1);
        }
    }
    Lease lease(*this);
    // The null type list leaves the server to infer the parameter types, and the final 0 asks for
    // results as text.
    Result result(PQexecParams(lease.get(), sql.c_str(), static_cast<int>(parameters.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), 0),
                  PQclear);
    check(lease.get(), result);
    std::vector<ResultRow> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        ResultRow out;
        // An SQL null arrives as an empty string, not to be told from an empty text.
        for (int column = 0; column < PQnfields(result.get()); ++column)
            out.emplace_back(PQgetvalue(result.get(), row, column), PQgetlength(result.get(), row, column));
        rows.push_back(std::move(out));
    }
    return rows;
}

void PostgresDatabase::script(const std::string& sql) {
    Lease lease(*this);
    Result result(PQexec(lease.get(), sql.c_str()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK && PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        // Ends a transaction the script opened before it failed, so the lease can return the
        // connection. The script's own result is kept for check, which reports that failure and
        // not the rollback's.
        Result rollback(PQexec(lease.get(), "ROLLBACK"), PQclear);
    }
    check(lease.get(), result);
}

std::vector<uint8_t> PostgresDatabase::blob(const std::string& column) const {
    size_t length = 0;
    // Undoes the text form of a bytea column: \x0aff gives the two bytes 0A and FF. libpq
    // allocates the buffer, so PQfreemem must free it.
    std::unique_ptr<unsigned char, void (*)(void*)> bytes(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(column.c_str()), &length), PQfreemem);
    if (!bytes) throw std::runtime_error("a replay column cannot be read");
    return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

// clock_timestamp(), not now(): the time of this statement, not of its transaction's start.
int64_t PostgresDatabase::clockMs() {
    const auto rows = query("SELECT (EXTRACT(EPOCH FROM clock_timestamp()) * 1000)::BIGINT", {});
    return columnNumber(rows.at(0).at(0));
}
