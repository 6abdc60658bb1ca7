// PostgreSQL's change log: triggers (the sample script's: one per changed
// row) write the keys of the changed rows, each entry with its
// transaction's id. A reader's position is the snapshot of its last read:
// the entries that it has not seen are those whose transactions that
// snapshot did not see, however their commits were ordered. The log is
// read through the database's vornik_changes_since() where it has one
// (its statements planned once per server connection), else by the
// statement that the function stands for; a program's queries at one
// position share one read.

#include <libpq-fe.h>

#include <chrono>
#include <deque>
#include <map>
#include <set>

#include "../DatabaseImpl.h"
#include "../Engine.h"
#include "PostgreSQL.h"

namespace platform_internal {

namespace {

// A statement with text parameters, only between statements (a failure
// inside a transaction would abort it); nullptr when it cannot run or fails.
PGresult* Query(pg_conn* connection, const char* sql, const std::vector<std::string>& params) {
  if (!connection || PQstatus(connection) != CONNECTION_OK || PQisBusy(connection) ||
      PQtransactionStatus(connection) != PQTRANS_IDLE)
    return nullptr;
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& p : params) values.push_back(p.c_str());
  PGresult* r = PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    PQclear(r);
    return nullptr;
  }
  return r;
}

std::string Literal(const char* text) {
  std::string quoted = "'";
  for (const char* p = text; *p; ++p) quoted += *p == '\'' ? std::string("''") : std::string(1, *p);
  return quoted + "'";
}

// The last reads of the change log in this program, each from a position
// of a table of a server: a query at that position takes what another
// read (the other windows on the table usually read at the same moment,
// on the same notice), so that the server runs one log read per program
// and table, not one per window. A read stays true while no change was
// made or found since (ChangeEpoch): the change that comes after it is
// found again, and the query reads the log from the read's new position
// then. The reads are made and taken on the user-interface thread.
struct SharedLogRead {
  std::string server, table, from;
  std::size_t most = 0;
  std::uint64_t epoch = 0;
  std::chrono::steady_clock::time_point at;
  FeedKeys keys;
};
constexpr std::size_t kSharedLogReads = 8;
constexpr auto kSharedLogReadFor = std::chrono::seconds(2);

std::deque<SharedLogRead>& SharedLogReads() {
  static std::deque<SharedLogRead> reads;
  return reads;
}

std::string ServerOf(pg_conn* connection) {
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  return text(PQhost(connection)) + "\n" + text(PQport(connection)) + "\n" + text(PQdb(connection)) + "\n" +
         text(PQuser(connection));
}

const SharedLogRead* FindSharedLogRead(const std::string& server, const std::string& table, const std::string& from,
                                       std::size_t most) {
  const auto now = std::chrono::steady_clock::now();
  for (const SharedLogRead& r : SharedLogReads())
    if (r.epoch == ChangeEpoch() && now - r.at < kSharedLogReadFor && r.most == most && r.from == from &&
        r.table == table && r.server == server)
      return &r;
  return nullptr;
}

// Per server: whether the database has the log's reader function.
std::map<std::string, bool>& LogReader() {
  static std::map<std::string, bool> servers;
  return servers;
}

// Both give, in one snapshot: a first row with that snapshot and whether
// entries that the position had not seen were removed (the trim keeps the
// last removed id: a gap), and a row for each entry that the snapshot sees
// and the position did not (however their commits were ordered), with its
// key columns.
constexpr const char* kReadByFunction = "select * from vornik_changes_since($1::pg_snapshot, $2)";
constexpr const char* kReadByStatement =
    "with now as (select pg_current_snapshot() as snap) "
    "select (select snap::text from now), "
    "coalesce((select upto >= pg_snapshot_xmin($1::pg_snapshot) from vornik_change_trim where id = 1), true), "
    "l.tab is not null, l.k1, l.k2, l.k3, l.k4 "
    "from now left join vornik_change_log l on l.xid >= pg_snapshot_xmin($1::pg_snapshot) "
    "and not pg_visible_in_snapshot(l.xid, $1::pg_snapshot) and pg_visible_in_snapshot(l.xid, now.snap) "
    "and l.tab = (select relname from pg_class where oid = to_regclass($2))";

}  // namespace

std::string PostgreSQLChangeLogPosition(pg_conn* connection, const std::string& table) {
  // Insert, update, delete and truncate each write to the log, through
  // vornik_log_change() or the table's own vornik_log_change_<table>().
  // A database made before vornik_changes_since() is read by the
  // statement that it stands for.
  PGresult* r = Query(connection,
                      "select pg_current_snapshot()::text, "
                      "to_regprocedure('vornik_changes_since(pg_snapshot,text)') is not null "
                      "where (select count(*) from pg_trigger t join pg_proc p on p.oid = t.tgfoid "
                      "where t.tgrelid = to_regclass($1) and p.proname like 'vornik\\_log\\_change%') >= 4",
                      {table});
  std::string position;
  if (r && PQntuples(r) == 1) {
    position = PQgetvalue(r, 0, 0);
    LogReader()[ServerOf(connection)] = std::string(PQgetvalue(r, 0, 1)) == "t";
  }
  PQclear(r);
  return position;
}

bool PostgreSQLReadChangeLog(pg_conn* connection, const std::string& position, const std::string& table,
                             std::size_t most, FeedKeys& out) {
  out = FeedKeys{};
  if (!connection) return false;
  const std::string server = ServerOf(connection);
  if (const SharedLogRead* shared = FindSharedLogRead(server, table, position, most)) {
    out = shared->keys;
    return true;
  }
  // One statement, so one snapshot. The function, where the database has
  // it; once it fails, the statement.
  bool& byFunction = LogReader()[server];
  PGresult* r = byFunction ? Query(connection, kReadByFunction, {position, table}) : nullptr;
  if (!r) {
    byFunction = false;
    r = Query(connection, kReadByStatement, {position, table});
  }
  if (!r) return false;
  const int rows = PQntuples(r);
  bool ok = rows > 0 && std::string(PQgetvalue(r, 0, 1)) == "f";
  if (ok) out.position = PQgetvalue(r, 0, 0);
  std::set<std::string> seen;
  // The statement's first row may be an entry; the function's never is.
  for (int i = 0; ok && i < rows && !out.many; ++i) {
    if (std::string(PQgetvalue(r, i, 2)) != "t") continue;
    FeedKeys::Key key;
    std::string joined;
    for (int c = 3; c < 7 && !PQgetisnull(r, i, c); ++c) {
      key.texts.emplace_back(PQgetvalue(r, i, c));
      key.literals.push_back(Literal(PQgetvalue(r, i, c)));
      joined += key.literals.back() + ",";
    }
    // An entry without a key: the table was emptied (TRUNCATE).
    if (key.texts.empty() || out.keys.size() >= most) {
      out.many = true;
      out.keys.clear();
      break;
    }
    if (seen.insert(joined).second) out.keys.push_back(std::move(key));
  }
  PQclear(r);
  // Read outside a transaction (Query): what it saw is committed.
  out.shareable = ok;
  if (ok) {
    std::deque<SharedLogRead>& reads = SharedLogReads();
    if (reads.size() >= kSharedLogReads) reads.pop_front();
    reads.push_back({server, table, position, most, ChangeEpoch(), std::chrono::steady_clock::now(), out});
  }
  return ok;
}

bool PostgreSQLOrdersByBytes(pg_conn* connection, const std::string& table, const std::string& column) {
  PGresult* r = Query(connection,
                      "select case when a.attcollation = 0 then true "
                      "when c.collname in ('C', 'POSIX', 'ucs_basic') then true "
                      "when c.collname = 'default' then (select datlocprovider = 'c' and datcollate in ('C', 'POSIX') "
                      "from pg_database where datname = current_database()) else false end "
                      "from pg_attribute a left join pg_collation c on c.oid = a.attcollation "
                      "where a.attrelid = to_regclass($1) and a.attname = $2 and not a.attisdropped",
                      {table, column});
  const bool bytes = r && PQntuples(r) == 1 && std::string(PQgetvalue(r, 0, 0)) == "t";
  PQclear(r);
  return bytes;
}

}  // namespace platform_internal
