/*
 * Chooses the database by its URL's prefix and hands the caller sole ownership.
 */
#include "board/Database.h"

#include "board/PostgresDatabase.h"
#include "board/SqliteDatabase.h"

std::unique_ptr<Database> openDatabase(const std::string& url) {
    const std::string sqlite = "sqlite:";
    // A bare "sqlite:" with no path falls through to the throw below.
    if (url.rfind(sqlite, 0) == 0 && url.size() > sqlite.size())
        return std::make_unique<SqliteDatabase>(url.substr(sqlite.size()));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresDatabase>(url);
    throw std::invalid_argument("--database takes sqlite:PATH or postgresql://...");
}
