// SQLite's change log: a table that triggers fill with the keys of the
// changed rows, in the order of the changes (writes to one file are
// serialised, so a later entry is a later commit).

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "../Engine.h"
#include "SQLite.h"
#include "../../TableSchema.h"

namespace platform_internal {

namespace {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void Bind(int i, const std::string& text) { sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }
  void Bind(int i, sqlite3_int64 v) { sqlite3_bind_int64(stmt_, i, v); }
  int Step() { return sqlite3_step(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// One integer that a statement gives; `none` when it gives no row or NULL.
bool Integer(sqlite3* db, const char* sql, const std::string& bound, sqlite3_int64& value, sqlite3_int64 none) {
  Statement s(db, sql);
  if (!s) return false;
  if (!bound.empty()) s.Bind(1, bound);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    value = sqlite3_column_type(s.get(), 0) == SQLITE_NULL ? none : sqlite3_column_int64(s.get(), 0);
    return true;
  }
  value = none;
  return rc == SQLITE_DONE;
}

// The last entry's number: AUTOINCREMENT never gives a number twice, also
// after the entries have been removed.
bool LastEntry(sqlite3* db, sqlite3_int64& last) {
  return Integer(db, "SELECT seq FROM sqlite_sequence WHERE name = 'vornik_change_log'", "", last, 0);
}

// Insert, update and delete of the table each write to the log.
bool TableLogged(sqlite3* db, const std::string& table) {
  sqlite3_int64 triggers = 0;
  return Integer(db,
                 "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
                 "AND sql LIKE '%vornik_change_log%'",
                 table, triggers, 0) &&
         triggers >= 3;
}

std::string Literal(sqlite3_stmt* s, int column, std::string& text) {
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
      text = std::to_string(sqlite3_column_int64(s, column));
      return text;
    case SQLITE_FLOAT: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.17g", sqlite3_column_double(s, column));
      text = buffer;
      return text;
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
      text.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
      std::string quoted = "'";
      for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      return quoted + "'";
    }
  }
}

}  // namespace

std::string SQLiteChangeLogPosition(sqlite3* db, const std::string& written) {
  const std::string table = IdentifierText(written);
  if (!db || !TableLogged(db, table)) return "";
  sqlite3_int64 last = 0, schema = 0;
  if (!LastEntry(db, last) || !Integer(db, "PRAGMA schema_version", "", schema, 0)) return "";
  return std::to_string(last) + " " + std::to_string(schema);
}

bool SQLiteReadChangeLog(sqlite3* db, const std::string& position, const std::string& written, std::size_t most,
                         FeedKeys& out) {
  const std::string table = IdentifierText(written);
  out = FeedKeys{};
  char* end = nullptr;
  const sqlite3_int64 from = std::strtoll(position.c_str(), &end, 10);
  const sqlite3_int64 schemaThen = std::strtoll(end, nullptr, 10);
  sqlite3_int64 last = 0, schema = 0, first = 0;
  if (!db || !LastEntry(db, last) || !Integer(db, "PRAGMA schema_version", "", schema, 0)) return false;
  // A changed schema (a column more, an index dropped) may change the rows
  // or their order: a full read.
  if (schema != schemaThen || last < from) return false;
  out.position = std::to_string(last) + " " + std::to_string(schema);
  if (last == from) return true;
  // The entries after the position must all be there still.
  if (!Integer(db, "SELECT min(seq) FROM vornik_change_log", "", first, last + 1) || first > from + 1) return false;
  Statement s(db,
              "SELECT k1, k2, k3, k4 FROM vornik_change_log WHERE seq > ?1 AND seq <= ?2 AND tab = ?3 COLLATE NOCASE "
              "ORDER BY seq");
  if (!s) return false;
  s.Bind(1, from);
  s.Bind(2, last);
  s.Bind(3, table);
  std::set<std::string> seen;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    FeedKeys::Key key;
    std::string joined;
    for (int c = 0; c < 4 && sqlite3_column_type(s.get(), c) != SQLITE_NULL; ++c) {
      std::string text;
      key.literals.push_back(Literal(s.get(), c, text));
      joined += key.literals.back() + ",";
      key.texts.push_back(std::move(text));
    }
    if (!key.texts.empty() && !seen.insert(joined).second) continue;
    // An entry without a key: the table was emptied.
    if (key.texts.empty() || out.keys.size() >= most) {
      out.many = true;
      out.keys.clear();
      return true;
    }
    out.keys.push_back(std::move(key));
  }
  return rc == SQLITE_DONE;
}

bool SQLiteOrdersByBytes(sqlite3* db, const std::string& written, const std::string& column) {
  const std::string table = IdentifierText(written);
  const char* collation = nullptr;
  if (!db || sqlite3_table_column_metadata(db, nullptr, table.c_str(), column.c_str(), nullptr, &collation, nullptr,
                                           nullptr, nullptr) != SQLITE_OK)
    return false;
  return collation && sqlite3_stricmp(collation, "BINARY") == 0;
}

}  // namespace platform_internal
