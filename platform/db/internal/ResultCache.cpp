#include "ResultCache.h"

#include <algorithm>
#include <list>

#include "Engine.h"

namespace platform_internal {

namespace {

struct Entry {
  std::string key;    // the data read (the engine's reader key) and the text
  std::string stamp;  // of the reading connection, before the read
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

}  // namespace

SharedRows ReadRows(const Engine& engine, const QSqlDatabase& db, const std::string& sql) {
  const std::string reader = engine.ReaderKey(db);
  if (reader.empty()) return nullptr;
  const std::string key = reader + "\n" + sql;
  const std::string stamp = engine.ChangeStamp(db);
  if (Entry* e = Find(key); e && !stamp.empty()) {
    if (e->stamp == stamp) return e->rows;
    if (e->shareable && engine.KeptRowsCurrent(e->stamp, db, sql)) return e->rows;
  }
  ReadFacts facts;
  // A read again after a change keeps one copy of the rows that did not
  // change: the new result shares them with the kept one.
  if (Entry* e = Find(key)) facts.earlier = e->rows;
  SharedRows rows = engine.ReadRaw(db, sql, &facts);
  facts.earlier.reset();
  if (rows && facts.reusable && !stamp.empty()) Keep({key, stamp, facts.shareable, rows});
  else if (rows) Drop(key);
  return rows;
}

void ForgetReadRows() { Entries().clear(); }

}  // namespace platform_internal
