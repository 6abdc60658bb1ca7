#pragma once
// The PostgreSQL engine (Qt's QPSQL driver): its Engine, and the routines
// behind it. Only the library's own .cpp files and the tests include this
// header.

#include <cstdint>
#include <string>
#include <vector>

#include "../../../Exceptions.h"
#include "../../../internal/RowStore.h"
#include "../../Alias.h"

struct pg_conn;
class QByteArray;
class QSqlDatabase;
class QSqlQuery;

namespace platform_internal {

class Engine;
struct ParamRun;
struct ReadFacts;
struct FeedKeys;
struct StatementParam;

const Engine& PostgreSQLEngine();

// ---- Connecting and failures ----

// Opens db, a connection of the QPSQL driver, to the alias's server and
// database, with the options of PostgreSQLOptions: the password comes from
// libpq's own files. Every statement waits at most 5 seconds for a lock
// unless the alias's options, the server, the database or the role set a
// lock_timeout (behind a pooler, every change: PostgreSQLStatementSettings),
// and a backslash is an ordinary character in string literals. Returns why it could not, or ""
// when it is open.
std::string ConnectPostgreSQL(QSqlDatabase& db, const TAliasParams& params);

// The settings (statements) that a change on db runs under, in its own
// transaction or the user's: "SET LOCAL lock_timeout = '5s'" for a
// connection behind a pooler that the session's own bound does not hold
// for (ConnectPostgreSQL), "" otherwise.
std::string PostgreSQLStatementSettings(const QSqlDatabase& db);

// True when db is inside a transaction (or a failed one).
bool PostgreSQLInTransaction(const QSqlDatabase& db);

// Connects to the alias's server with libpq alone, with `options` (the
// driver's connect options), and runs a first statement, waiting for the
// handshake and its answer together no longer than the connect timeout:
// libpq's text of why it could not, or "" when it could. Run before Qt's
// driver connects (whose own first statements wait without a bound, as
// long as a full pooler keeps them), and for the failures that Qt's driver
// gives no text for (it drops the connection first).
std::string PostgreSQLFirstAnswer(const TAliasParams& params, const std::string& options);

// The connect options handed to the driver: the alias's own, then
// application_name as a fallback (the alias's options, PGAPPNAME or a
// service give another), and connect_timeout=10 unless the options,
// PGCONNECT_TIMEOUT or the chosen service (options' service=, else
// PGSERVICE) set one, so that an unreachable server is reported after a
// while and not after the operating system's TCP time-out of minutes.
std::string PostgreSQLOptions(const TAliasParams& params, const std::string& applicationName);

// The kind of a failure from its SQLSTATE; a failure without one on a
// connection that is no longer open lost the connection.
TDbErrorKind PostgreSQLErrorKind(const std::string& sqlstate, bool connectionOpen);

// False when the server has closed the connection while it was idle. Reads
// what the server has sent without sending anything, so a statement can be
// known not to have been sent.
bool PostgreSQLConnectionAlive(const QSqlDatabase& db);

// ---- Connections, stamps and snapshots ----

// libpq's connection behind a Qt SQL connection, or nullptr when it is not
// of this engine or not open.
pg_conn* PostgreSQLHandle(const QSqlDatabase& db);

// The one value of a one-row query, run on a connection that is idle and
// outside a transaction; "" when it is not, or when the query fails.
std::string PostgreSQLQueryText(pg_conn* connection, const std::string& sql);

// The connection's change stamp: the server's snapshot
// (pg_current_snapshot(): equal snapshots see the same committed
// transactions), with the session's database, user, search path and
// temporary schema. It means the same on every connection of the same
// server and user. "" when the connection is not idle.
std::string PostgreSQLChangeStamp(pg_conn* connection);

// The server's pg_current_snapshot() as text, "" when the connection is
// not idle. Equal snapshots, taken on any connections of one server, mean
// that no transaction that changed anything committed in between.
std::string PostgreSQLSnapshot(pg_conn* connection);
// Whether the snapshot `later` (PostgreSQLSnapshot's text) may see a
// transaction as done that `earlier` does not: true unless every
// transaction that `later` sees, `earlier` sees too (and true for a text
// that is not a snapshot).
bool PostgreSQLSnapshotSeesMore(const std::string& later, const std::string& earlier);

// ---- The engine's own reader ----
// libpq on the connection that Qt SQL opened, in single-row mode
// (PQsetSingleRowMode); the connection is idle again afterwards.
// Notifications that libpq reads meanwhile wait in its queue (PQnotifies)
// for whoever listens on this connection. Returns nullptr for a statement
// that may write, has several parts or returns types whose text Qt would
// write otherwise, and when the server reports an error: Qt SQL then runs
// it, which reports errors as for every other statement.
SharedRows ReadPostgreSQL(pg_conn* connection, const std::string& sql, ReadFacts* facts);

// Runs `sql` (with $1, $2, ... for the parameters) as the unnamed
// statement (PQexecParams, every parameter as text of a type the server
// infers, as PREPARE without types would), on a connection that is idle;
// false when it is not (Qt SQL then runs the statement). The outcome goes
// to `out`, the rows too when `readRows` and the statement returns rows:
// each value stored as the rows that Qt's driver reads are.
bool RunPostgreSQLParams(pg_conn* connection, const std::string& sql, const std::vector<StatementParam>& params,
                         bool readRows, ParamRun& out);

// The server's own text of column `column` in the current row of `query`,
// a query of Qt's PostgreSQL driver, into `text`; false for a query of
// another driver or a NULL. Qt turns dates and times into QDate, QTime and
// QDateTime, which keep milliseconds at most and no time zone, and cannot
// hold "infinity" or a year BC; the server's text is exact, and it is
// what this reader stores for them.
bool PostgreSQLValueText(const QSqlQuery& query, int column, QByteArray& text);

// The tables (pg_class oids) that the columns of a query's result come
// from, each once; empty for a query of another driver.
std::vector<std::uint32_t> PostgreSQLResultTables(const QSqlQuery& query);

// The tables of a result's columns (PQftable of each), each once, without
// the 0 of a column that comes from no table.
std::vector<std::uint32_t> DistinctTables(const std::vector<unsigned int>& columns);

// The change log (PostgreSQLFeed.cpp): Engine::ChangeLogPosition,
// ReadChangeLog and OrdersByBytes for PostgreSQL.
std::string PostgreSQLChangeLogPosition(pg_conn* connection, const std::string& table);
bool PostgreSQLReadChangeLog(pg_conn* connection, const std::string& position, const std::string& table,
                             std::size_t most, FeedKeys& out);
bool PostgreSQLOrdersByBytes(pg_conn* connection, const std::string& table, const std::string& column);

}  // namespace platform_internal
