#pragma once

// The board's tables, created and upgraded by the board itself: a
// schema_version table holds the last step applied, and each step runs in
// one transaction with its number.

#include "board/Database.h"

constexpr int SCHEMA_VERSION = 4;

// Brings the database to SCHEMA_VERSION (or an older target, as an older
// board left it); throws for a database newer than this program.
void upgradeSchema(Database& db, int target = SCHEMA_VERSION);
int schemaVersion(Database& db);
