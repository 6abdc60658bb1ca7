// PostgreSQL's change stamps and snapshots, and its one-value queries.

#include <libpq-fe.h>

#include "../DriverHandle.h"
#include "PostgreSQL.h"

namespace platform_internal {

pg_conn* PostgreSQLHandle(const QSqlDatabase& db) { return DriverHandle<pg_conn>(db, "PGconn*", "pg_conn*"); }

std::string PostgreSQLQueryText(pg_conn* connection, const std::string& sql) {
  // Only between statements: a failing query inside a transaction would
  // abort the transaction.
  if (!connection || PQstatus(connection) != CONNECTION_OK || PQisBusy(connection) ||
      PQtransactionStatus(connection) != PQTRANS_IDLE)
    return "";
  PGresult* r = PQexec(connection, sql.c_str());
  std::string value;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
    value = PQgetvalue(r, 0, 0);
  PQclear(r);
  return value;
}

std::string PostgreSQLChangeStamp(pg_conn* connection) {
  const std::string stamp = PostgreSQLQueryText(
      connection,
      "select concat_ws(' ', pg_current_snapshot()::text, current_database(), current_user, "
      "current_setting('search_path'), pg_my_temp_schema()::oid::text)");
  return stamp.empty() ? "" : "postgresql " + stamp;
}

std::string PostgreSQLSnapshot(pg_conn* connection) {
  return PostgreSQLQueryText(connection, "select pg_current_snapshot()::text");
}

}  // namespace platform_internal
