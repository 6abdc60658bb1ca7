#pragma once
// The SQLite side of the database components (Qt's QSQLITE driver). Only
// the library's own .cpp files include this header.

#include <string>
#include <vector>

#include "../../Exceptions.h"
#include "../Alias.h"

class QSqlDatabase;

namespace platform_internal {

// Opens db, a connection of the QSQLITE driver, on the alias's database
// file: it waits for a busy database instead of failing at once, enforces
// foreign keys, and reads the file's schema, so that a file that is not a
// database is found here. Returns why it could not, or "" when it is open.
std::string ConnectSQLite(QSqlDatabase& db, const TAliasParams& params);

// How long the connection waits for a busy database, in milliseconds: what
// its connect options set (QSQLITE_BUSY_TIMEOUT, the last one given), else
// the driver's default.
int SQLiteBusyTimeout(const QSqlDatabase& db);

// The kind of a failure from SQLite's extended result code.
TDbErrorKind SQLiteErrorKind(const std::string& code);

// For a failure that says the file is not a database or is damaged: what
// to show, naming the file. Empty for any other failure.
std::string SQLiteFileFault(const std::string& code, const std::string& file, const std::string& text);

// Makes a SQLite database file by running the statements in one
// transaction. Returns why it could not, or "" when the file is complete.
std::string CreateSQLiteFile(const std::string& file, const std::vector<std::string>& statements);

}  // namespace platform_internal
