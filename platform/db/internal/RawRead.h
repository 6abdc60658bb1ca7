#pragma once
// Reading a query's rows through the engine's own interface, straight into
// a row store: SQLite's C API and libpq on the connections that Qt SQL
// opened (QSqlDriver::handle()). Qt's forward-only walk turns every value
// into a QVariant and every text into UTF-16; at a million rows that is
// most of the cost of a list rebuild (windows_bench prints both ways).
//
// A reader returns nullptr when it does not take the statement (one that
// may write, has several parts, or returns types whose text Qt would
// write otherwise) or when the engine reports an error: the caller then
// runs the statement through Qt SQL, which reports errors as for every
// other statement. Running a failed read-only statement again changes
// nothing. Only the library's own .cpp files include this header.

#include <cstdint>
#include <string>
#include <vector>

#include "RowStore.h"

struct sqlite3;
struct pg_conn;
class QByteArray;
class QSqlQuery;

namespace platform_internal {

// What a read tells about reusing its rows.
struct ReadFacts {
  // The rows depend on the data alone (no function, no pragma, no time):
  // the same data gives the same rows.
  bool reusable = false;
  // Only tables of the main database were read (SQLite), so another
  // connection to the same file would read the same rows.
  bool shareable = false;
};

SharedRows ReadSQLite(sqlite3* db, const std::string& sql, ReadFacts* facts);
// Prepares the statement without running it, for its facts; false when it
// does not prepare.
bool InspectSQLite(sqlite3* db, const std::string& sql, ReadFacts* facts);

// The server's own text of column `column` in the current row of `query`,
// a query of Qt's PostgreSQL driver, into `text`; false for a query of
// another driver or a NULL. Qt turns dates and times into QDate, QTime and
// QDateTime, which keep milliseconds at most and no time zone, and cannot
// hold "infinity" or a year BC; the server's text is exact, and it is
// what this reader stores for them.
bool PostgreSQLValueText(const QSqlQuery& query, int column, QByteArray& text);

// Single-row mode (PQsetSingleRowMode) on the connection, which is idle
// again afterwards. Notifications that libpq reads meanwhile wait in its
// queue (PQnotifies) for whoever listens on this connection.
SharedRows ReadPostgreSQL(pg_conn* connection, const std::string& sql, ReadFacts* facts);

// The tables of a result's columns (PQftable of each), each once, without
// the 0 of a column that comes from no table.
std::vector<std::uint32_t> DistinctTables(const std::vector<unsigned int>& columns);

}  // namespace platform_internal
