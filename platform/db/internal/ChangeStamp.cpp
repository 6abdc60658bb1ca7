/*
 * Takes the engine's own connection out of a Qt SQL connection and asks it for a text that can be
 * compared with an earlier one to tell whether the data may have changed. On the SQLite side a
 * serial is tied to each open handle, and the stamp joins it to three counters. On the PostgreSQL
 * side both the stamp and the bare snapshot go through one guarded query function. Failures come
 * back as an empty string or a null pointer, so callers must test for these before comparing.
 */
#include "ChangeStamp.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <unordered_map>

namespace platform_internal {

namespace {

// The handle's type name is the one the driver declared it under.
template <class Handle>
Handle* HandleOf(const QSqlDatabase& db, const char* typeName, const char* otherName) {
  if (!db.isValid() || !db.isOpen() || !db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || !handle.typeName() ||
      (std::strcmp(handle.typeName(), typeName) != 0 && std::strcmp(handle.typeName(), otherName) != 0))
    return nullptr;
  // The variant stores the pointer itself, so constData() gives the address of a pointer and needs
  // one more dereference. The type name check above is what makes this cast valid.
  return *static_cast<Handle* const*>(handle.constData());
}

// Live SQLite connections by handle. The serial rides on a function that
// is registered on the connection: SQLite calls its destructor when the
// connection closes, which takes the connection out of this map, so a new
// connection at the same address never inherits an old serial.
std::unordered_map<sqlite3*, std::uint64_t>& LiveConnections() {
  // The map is never deleted, so that a connection closed during static destruction at program
  // exit can still take itself out of it.
  static auto* live = new std::unordered_map<sqlite3*, std::uint64_t>;
  return *live;
}

struct SerialToken {
  sqlite3* db;
  std::uint64_t serial;
};

void ForgetConnection(void* p) {
  auto* token = static_cast<SerialToken*>(p);
  auto& live = LiveConnections();
  auto it = live.find(token->db);
  // A token erases only an entry with its own serial. When registration failed there is no entry
  // yet, and only the token is freed.
  if (it != live.end() && it->second == token->serial) live.erase(it);
  delete token;
}

void ReturnSerial(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_int64(context, static_cast<sqlite3_int64>(
                                    static_cast<SerialToken*>(sqlite3_user_data(context))->serial));
}

bool PragmaInteger(sqlite3* db, const char* sql, sqlite3_int64& value) {
  sqlite3_stmt* stmt = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && stmt &&
            sqlite3_step(stmt) == SQLITE_ROW;
  if (ok) value = sqlite3_column_int64(stmt, 0);
  // Finalizing a null statement does nothing, so a failed prepare needs no path of its own.
  sqlite3_finalize(stmt);
  return ok;
}

}  // namespace

sqlite3* SQLiteHandle(const QSqlDatabase& db) { return HandleOf<sqlite3>(db, "sqlite3*", "sqlite3 *"); }
pg_conn* PostgreSQLHandle(const QSqlDatabase& db) { return HandleOf<pg_conn>(db, "PGconn*", "pg_conn*"); }

std::uint64_t SQLiteConnectionSerial(sqlite3* db) {
  auto& live = LiveConnections();
  auto it = live.find(db);
  if (it != live.end()) return it->second;
  static std::uint64_t last = 0;
  // The increment comes first, so serials start at 1 and 0 stays free to mean "no serial".
  auto* token = new SerialToken{db, ++last};
  if (sqlite3_create_function_v2(db, "vornik_connection_serial", 0, SQLITE_UTF8, token, ReturnSerial, nullptr,
                                 nullptr, ForgetConnection) != SQLITE_OK)
    return 0;  // SQLite has called ForgetConnection: no serial, so nothing is shared
  // Entered only after the registration succeeded, so that each entry has a destructor that will
  // remove it.
  live[db] = token->serial;
  return token->serial;
}

sqlite3* SQLiteConnectionOfSerial(std::uint64_t serial) {
  if (serial == 0) return nullptr;
  for (const auto& [db, s] : LiveConnections())
    if (s == serial) return db;
  return nullptr;
}

std::string SQLiteChangeStamp(sqlite3* db) {
  if (!db || !sqlite3_get_autocommit(db)) return "";
  const std::uint64_t serial = SQLiteConnectionSerial(db);
  sqlite3_int64 dataVersion = 0, schemaVersion = 0;
  if (serial == 0 || !PragmaInteger(db, "PRAGMA data_version", dataVersion) ||
      !PragmaInteger(db, "PRAGMA schema_version", schemaVersion))
    return "";
  // With serial 3, data version 2, 10 changes and schema version 5 this gives "sqlite 3 2 10 5";
  // one row inserted on this connection makes it "sqlite 3 2 11 5". The spaces keep neighbouring
  // numbers from running together.
  return "sqlite " + std::to_string(serial) + " " + std::to_string(dataVersion) + " " +
         std::to_string(sqlite3_total_changes64(db)) + " " + std::to_string(schemaVersion);
}

std::string PostgreSQLQueryText(pg_conn* connection, const std::string& sql) {
  // Only between statements: a failing query inside a transaction would
  // abort the transaction.
  if (!connection || PQstatus(connection) != CONNECTION_OK || PQisBusy(connection) ||
      PQtransactionStatus(connection) != PQTRANS_IDLE)
    return "";
  PGresult* r = PQexec(connection, sql.c_str());
  std::string value;
  // libpq reports a null result as a fatal error and PQclear accepts null, so running out of
  // memory also ends in "".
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

std::string SQLiteChangeStampNow(sqlite3* db, int busyTimeoutMs) {
  if (!db) return "";
  sqlite3_busy_timeout(db, 0);
  std::string stamp = SQLiteChangeStamp(db);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  return stamp;
}

std::string PostgreSQLSnapshot(pg_conn* connection) {
  return PostgreSQLQueryText(connection, "select pg_current_snapshot()::text");
}

}  // namespace platform_internal
