#pragma once
// The PostgreSQL side of the database components (Qt's QPSQL driver). Only
// the library's own .cpp files and the tests include this header.

#include <string>

#include "../../Exceptions.h"
#include "../Alias.h"

#include <cstdint>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

namespace platform_internal {

// Opens db, a connection of the QPSQL driver, to the alias's server and
// database, with the options of PostgreSQLOptions: the password comes from
// libpq's own files. Every statement waits at most 5 seconds for a lock
// unless the alias's options set a lock_timeout, and a backslash is an
// ordinary character in string literals. Returns why it could not, or ""
// when it is open.
std::string ConnectPostgreSQL(QSqlDatabase& db, const TAliasParams& params);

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

// The tables (pg_class oids) that the columns of a query's result come
// from, each once; empty for a query of another driver.
std::vector<std::uint32_t> PostgreSQLResultTables(const QSqlQuery& query);

}  // namespace platform_internal
