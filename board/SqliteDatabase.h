#pragma once

#include "board/Database.h"

#include <mutex>

struct sqlite3;

// One SQLite file, one connection shared under a lock: the embedded
// default for a board on one machine.
class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase() override;
    Dialect dialect() const override { return Dialect::sqlite; }
    std::vector<ResultRow> query(const std::string& sql, const std::vector<Parameter>& parameters) override;
    void script(const std::string& sql) override;
    std::vector<uint8_t> blob(const std::string& column) const override {
        return std::vector<uint8_t>(column.begin(), column.end());
    }
    // An SQLite file serves one machine: its clock is the database's.
    int64_t clockMs() override;

private:
    sqlite3* db = nullptr;
    std::mutex lock;
};
