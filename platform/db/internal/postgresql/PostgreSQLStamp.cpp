// PostgreSQL's change stamps and snapshots, and its one-value queries.

#include <libpq-fe.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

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

namespace {

// "xmin:xmax:xip,..." (pg_snapshot's text): the transactions below xmax
// that are not in progress are done.
struct Snapshot {
  std::uint64_t xmin = 0;
  std::uint64_t xmax = 0;
  std::set<std::uint64_t> running;
  bool Sees(std::uint64_t xid) const { return xid < xmax && running.count(xid) == 0; }
};

bool ParseSnapshot(const std::string& text, Snapshot& out) {
  std::istringstream in(text);
  char colon1 = 0;
  char colon2 = 0;
  if (!(in >> out.xmin >> colon1 >> out.xmax >> colon2) || colon1 != ':' || colon2 != ':' || out.xmax < out.xmin)
    return false;
  std::uint64_t xid = 0;
  while (in >> xid) {
    out.running.insert(xid);
    char comma = 0;
    if (!(in >> comma)) break;
    if (comma != ',') return false;
  }
  return in.eof();
}

}  // namespace

bool PostgreSQLSnapshotSeesMore(const std::string& later, const std::string& earlier) {
  Snapshot l;
  Snapshot e;
  if (!ParseSnapshot(later, l) || !ParseSnapshot(earlier, e)) return true;
  // Those in progress for `earlier` that `later` sees done.
  for (std::uint64_t xid : e.running)
    if (l.Sees(xid)) return true;
  // Those that began from `earlier`'s xmax on and that `later` sees done.
  if (l.xmax <= e.xmax) return false;
  const auto from = l.running.lower_bound(e.xmax);
  const auto unseen = static_cast<std::uint64_t>(std::distance(from, l.running.end()));
  return unseen < l.xmax - e.xmax;
}

}  // namespace platform_internal
