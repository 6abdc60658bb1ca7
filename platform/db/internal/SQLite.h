#pragma once
// The SQLite side of the database components (Qt's QSQLITE driver). Only
// the library's own .cpp files include this header.

#include <QSqlDatabase>

#include <string>
#include <vector>

#include "../Alias.h"

namespace vcl_internal {

// Opens db, a connection of the QSQLITE driver, on the alias's database
// file: it waits for a busy database instead of failing at once, and
// enforces foreign keys. Returns why it could not, or "" when it is open.
std::string ConnectSQLite(QSqlDatabase& db, const TAliasParams& params);

// Makes a SQLite database file by running the statements in one
// transaction. Returns why it could not, or "" when the file is complete.
std::string CreateSQLiteFile(const std::string& file, const std::vector<std::string>& statements);

}  // namespace vcl_internal
