#pragma once

#include "board/Database.h"

#include <mutex>
#include <vector>

struct pg_conn;

// PostgreSQL through libpq: a few connections, each used by one request at
// a time. A connection that broke is dropped and a new one made on the next
// request, so the board recovers by itself when the server returns.
class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(const std::string& url);
    ~PostgresDatabase() override;
    Dialect dialect() const override { return Dialect::postgresql; }
    std::vector<ResultRow> query(const std::string& sql, const std::vector<Parameter>& parameters) override;
    void script(const std::string& sql) override;
    std::vector<uint8_t> blob(const std::string& column) const override;
    int64_t clockMs() override;

private:
    class Lease;
    pg_conn* take();
    pg_conn* takeIdle();
    void give(pg_conn* connection);

    std::string url;
    std::mutex lock;
    std::vector<pg_conn*> idle;
};
