#pragma once

// A connection to the board's database, SQLite or PostgreSQL, seen through
// the little the storage needs: statements with bound parameters (never
// text pasted into SQL) and scripts of fixed statements for the schema.
// Statements are written with PostgreSQL's $1, $2 ...; SQLite reads them as
// its own numbered parameters.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// The database cannot be reached now; the request may be tried again.
struct DatabaseUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A unique key refused the row.
struct UniqueViolation : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Blob {
    const std::vector<uint8_t>* bytes;
};
using Parameter = std::variant<int64_t, std::string, Blob>;

// Every column as bytes: numbers in decimal, text as it is, blobs for blob() to read.
using ResultRow = std::vector<std::string>;

enum class Dialect { sqlite, postgresql };

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;
    virtual std::vector<ResultRow> query(const std::string& sql, const std::vector<Parameter>& parameters) = 0;
    // Statements without parameters, run in one go (the schema's upgrades).
    virtual void script(const std::string& sql) = 0;
    // A blob column's bytes, as query() gave the column.
    virtual std::vector<uint8_t> blob(const std::string& column) const = 0;
    // Milliseconds since the Unix epoch by the database's clock: every
    // instance sharing the database reads the same one.
    virtual int64_t clockMs() = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); throws
// std::invalid_argument for anything else.
std::unique_ptr<Database> openDatabase(const std::string& url);

int64_t columnNumber(const std::string& column);
