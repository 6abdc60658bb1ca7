// SQLite's change stamps, and the serials that name its connections.

#include <sqlite3.h>

#include <cstdlib>
#include <unordered_map>

#include "../DriverHandle.h"
#include "SQLite.h"

namespace platform_internal {

namespace {

// Live SQLite connections by handle. The serial rides on a function that
// is registered on the connection: SQLite calls its destructor when the
// connection closes, which takes the connection out of this map, so a new
// connection at the same address never inherits an old serial.
std::unordered_map<sqlite3*, std::uint64_t>& LiveConnections() {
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
  sqlite3_finalize(stmt);
  return ok;
}

}  // namespace

sqlite3* SQLiteHandle(const QSqlDatabase& db) { return DriverHandle<sqlite3>(db, "sqlite3*", "sqlite3 *"); }

std::uint64_t SQLiteConnectionSerial(sqlite3* db) {
  auto& live = LiveConnections();
  auto it = live.find(db);
  if (it != live.end()) return it->second;
  static std::uint64_t last = 0;
  auto* token = new SerialToken{db, ++last};
  if (sqlite3_create_function_v2(db, "vornik_connection_serial", 0, SQLITE_UTF8, token, ReturnSerial, nullptr,
                                 nullptr, ForgetConnection) != SQLITE_OK)
    return 0;  // SQLite has called ForgetConnection: no serial, so nothing is shared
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
  return "sqlite " + std::to_string(serial) + " " + std::to_string(dataVersion) + " " +
         std::to_string(sqlite3_total_changes64(db)) + " " + std::to_string(schemaVersion);
}

std::uint64_t SQLiteStampSerial(const std::string& stamp) {
  if (stamp.rfind("sqlite ", 0) != 0) return 0;
  return std::strtoull(stamp.c_str() + 7, nullptr, 10);
}

std::string SQLiteChangeStampNow(sqlite3* db, int busyTimeoutMs) {
  if (!db) return "";
  PauseSQLiteBusyWait(db);
  std::string stamp = SQLiteChangeStamp(db);
  ResumeSQLiteBusyWait(db, busyTimeoutMs);
  return stamp;
}

}  // namespace platform_internal
