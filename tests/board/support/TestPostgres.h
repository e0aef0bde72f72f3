#pragma once

// A PostgreSQL server of the test program's own, for the storage's tests on
// the board's second database: started on first use in a temporary folder
// (as the postgres user when run as root), on loopback only, and stopped as
// the program ends. Where PostgreSQL is not installed there is none.

#include <string>

class TestPostgres {
public:
    // The server, or null without PostgreSQL's programs.
    static TestPostgres* shared();
    ~TestPostgres();

    // The URL of a new, empty database on it.
    std::string freshDatabase();

private:
    TestPostgres(const std::string& bin, const std::string& dir);
    bool run(const std::string& program, const std::string& arguments) const;

    std::string bin;
    std::string dir;
    std::string asUser;
    int port = 0;
    int databases = 0;
    bool started = false;
};
