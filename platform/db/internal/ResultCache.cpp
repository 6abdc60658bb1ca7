#include "ResultCache.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <list>

#include "ChangeStamp.h"
#include "RawRead.h"

namespace platform_internal {

namespace {

struct Entry {
  std::string key;           // the database and the text
  std::string stamp;         // of the reading connection, before the read
  std::uint64_t reader = 0;  // SQLite: the reading connection's serial
  bool shareable = false;
  SharedRows rows;
};

constexpr std::size_t kKept = 4;

std::list<Entry>& Entries() {
  static std::list<Entry> entries;
  return entries;
}

Entry* Find(const std::string& key) {
  auto& entries = Entries();
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries.end()) return nullptr;
  entries.splice(entries.begin(), entries, it);  // most recently used first
  return &entries.front();
}

void Drop(const std::string& key) {
  Entries().remove_if([&](const Entry& e) { return e.key == key; });
}

void Keep(Entry entry) {
  Drop(entry.key);
  auto& entries = Entries();
  entries.push_front(std::move(entry));
  while (entries.size() > kKept) entries.pop_back();
}

SharedRows ReadSQLiteRows(sqlite3* db, const std::string& sql) {
  const std::uint64_t serial = SQLiteConnectionSerial(db);
  const char* file = sqlite3_db_filename(db, "main");
  // A database without a file (in memory) is the connection's own.
  const std::string key = "sqlite\n" + (file && *file ? std::string(file) : "#" + std::to_string(serial)) + "\n" + sql;
  if (Entry* e = Find(key); e && serial != 0 && sqlite3_get_autocommit(db)) {
    if (e->reader == serial) {
      if (SQLiteChangeStamp(db) == e->stamp) return e->rows;
    } else if (e->shareable) {
      ReadFacts here;
      sqlite3* reader = SQLiteConnectionOfSerial(e->reader);
      if (reader && SQLiteChangeStamp(reader) == e->stamp && InspectSQLite(db, sql, &here) && here.shareable)
        return e->rows;
    }
  }
  const std::string stamp = SQLiteChangeStamp(db);
  ReadFacts facts;
  SharedRows rows = ReadSQLite(db, sql, &facts);
  if (rows && facts.reusable && !stamp.empty()) Keep({key, stamp, serial, facts.shareable, rows});
  else if (rows) Drop(key);
  return rows;
}

SharedRows ReadPostgreSQLRows(PGconn* c, const std::string& sql) {
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  const std::string key = "postgresql\n" + text(PQhost(c)) + "\n" + text(PQport(c)) + "\n" + text(PQdb(c)) +
                          "\n" + text(PQuser(c)) + "\n" + sql;
  const std::string stamp = PostgreSQLChangeStamp(c);
  if (Entry* e = Find(key); e && !stamp.empty() && e->stamp == stamp) return e->rows;
  ReadFacts facts;
  SharedRows rows = ReadPostgreSQL(c, sql, &facts);
  if (rows && facts.reusable && !stamp.empty()) Keep({key, stamp, 0, true, rows});
  else if (rows) Drop(key);
  return rows;
}

}  // namespace

SharedRows ReadRows(const QSqlDatabase& db, const std::string& sql) {
  if (sqlite3* h = SQLiteHandle(db)) return ReadSQLiteRows(h, sql);
  if (PGconn* c = PostgreSQLHandle(db)) return ReadPostgreSQLRows(c, sql);
  return nullptr;
}

void ForgetReadRows() { Entries().clear(); }

}  // namespace platform_internal
