#pragma once
// Change stamps: a short text that a connection gives for the state of the
// data it sees. Two stamps taken on the same connection are equal only when
// nothing that the connection can see changed in between. Only the
// library's own .cpp files include this header.
//
// SQLite: the connection's serial (see SQLiteConnectionSerial), PRAGMA
// data_version (changes when another connection commits), the connection's
// own change count (sqlite3_total_changes64) and PRAGMA schema_version
// (changes with every change of the schema, the connection's own too).
// PostgreSQL: the server's snapshot (pg_current_snapshot(): equal
// snapshots see the same committed transactions), with the session's
// database, user, search path and temporary schema. A PostgreSQL stamp
// means the same on every connection of the same server and user.

#include <QSqlDatabase>

#include <cstdint>
#include <string>

struct sqlite3;
struct pg_conn;

namespace platform_internal {

// The engine's own connection behind a Qt SQL connection (QSqlDriver's
// handle), or nullptr when it is not of that engine or not open.
sqlite3* SQLiteHandle(const QSqlDatabase& db);
pg_conn* PostgreSQLHandle(const QSqlDatabase& db);

// A number that names the SQLite connection for its lifetime and is never
// given to another one; and the connection that has it, or nullptr once
// that connection is closed.
std::uint64_t SQLiteConnectionSerial(sqlite3* db);
sqlite3* SQLiteConnectionOfSerial(std::uint64_t serial);

// "" when no stamp can be given: inside an explicit transaction (whose own
// changes a rollback could take back), or when the engine does not say.
std::string SQLiteChangeStamp(sqlite3* db);
std::string PostgreSQLChangeStamp(pg_conn* connection);

// The one value of a one-row query, run on a connection that is idle and
// outside a transaction; "" when it is not, or when the query fails.
std::string PostgreSQLQueryText(pg_conn* connection, const std::string& sql);

// SQLite's stamp without waiting for a lock that another connection holds
// while it commits: "" then. The connection's busy timeout is set to
// `busyTimeoutMs` again afterwards.
std::string SQLiteChangeStampNow(sqlite3* db, int busyTimeoutMs);

// The server's pg_current_snapshot() as text, "" when the connection is
// not idle. Equal snapshots, taken on any connections of one server, mean
// that no transaction that changed anything committed in between.
std::string PostgreSQLSnapshot(pg_conn* connection);

}  // namespace platform_internal
