#include "ChangeFeed.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <future>
#include <regex>
#include <utility>

#include "../TableSchema.h"
#include "KeyIndex.h"

namespace platform_internal {

namespace {

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// -1, 0, 1 as a sorts before, with or after b: NULL first (or last), then
// integers by value, then texts by their bytes.
int Compare(const RowStore::Cell& a, const RowStore::Cell& b, bool nullsFirst) {
  auto rank = [nullsFirst](const RowStore::Cell& c) {
    if (c.tag == RowStore::Null) return nullsFirst ? 0 : 3;
    return c.tag == RowStore::Integer ? 1 : 2;
  };
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (a.tag == RowStore::Integer) return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
  const int order = a.text.compare(b.text);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

struct Order {
  int column;
  const std::vector<int>& keys;
  bool nullsFirst;
  // Row r of `a` against row s of `b`: by the order column, then the key's
  // columns in the key's order, each as the engine sorts it (integers by
  // value; the caller serves an order that names the key only for integer
  // key columns).
  int operator()(const RowStore& a, std::size_t r, const RowStore& b, std::size_t s) const {
    if (const int c = Compare(a.Get(r, column), b.Get(s, column), nullsFirst)) return c;
    for (int k : keys)
      if (const int c = Compare(a.Get(r, k), b.Get(s, k), nullsFirst)) return c;
    return 0;
  }
};

// The row of `key`, looked for row by row; -1 when none holds it. An
// integer key is compared as a number, without writing each row's text.
long long FindKey(const RowStore& store, const std::vector<int>& keyColumns, const FeedKeys::Key& key) {
  const std::size_t n = store.RowCount();
  if (n == 0) return -1;
  const std::string& first = key.texts[0];
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
  const bool integer = error == std::errc() && end == first.data() + first.size() && std::to_string(number) == first;
  // A number beyond the column's (a new row's, the greatest plus one) is
  // in no row: nothing to read.
  if (integer && !store.MayHoldInteger(keyColumns[0], number)) return -1;
  RowStore::ColumnReader reader(store, keyColumns[0], 0);
  std::string scratch;
  for (std::size_t row = 0; row < n; ++row) {
    const RowStore::Cell cell = reader.Next();
    const bool match = cell.tag == RowStore::Integer ? integer && cell.integer == number
                                                     : CellText(cell, scratch) == first;
    if (match && HoldsKey(store, row, keyColumns, key)) return static_cast<long long>(row);
  }
  return -1;
}

}  // namespace

FeedQuery ParseFeedQuery(const std::string& sql) {
  FeedQuery q;
#define VORNIK_FEED_NAME R"(([A-Za-z_][A-Za-z0-9_$]*|"(?:[^"]|"")+"))"
  static const std::regex pattern(
      R"(^\s*select\s+(.+?)\s+from\s+)" VORNIK_FEED_NAME R"(\s+(?:where\s+(.+?)\s+)?)"
      R"(order\s+by\s+()" VORNIK_FEED_NAME R"((?:\s+asc)?(?:\s*,\s*)" VORNIK_FEED_NAME R"((?:\s+asc)?)*)\s*;?\s*$)",
      std::regex::icase);
  static const std::regex orderItem(VORNIK_FEED_NAME R"((?:\s+asc)?\s*(?:,|$))", std::regex::icase);
#undef VORNIK_FEED_NAME
  std::smatch m;
  std::string flat = sql;
  std::replace_if(flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  if (!std::regex_match(flat, m, pattern)) {
    q.why = "the list query is not one table ordered ascending by its columns";
    return q;
  }
  const std::string columns = Lower(m[1].str()), where = Lower(m[3].str());
  if (columns.find('(') != std::string::npos || columns.find("distinct") != std::string::npos) {
    q.why = "the list query computes a column";
    return q;
  }
  if (where.find("select") != std::string::npos || where.find(" join ") != std::string::npos) {
    q.why = "the list query's condition reads another table";
    return q;
  }
  q.served = true;
  q.table = m[2].str();
  // The order's columns, one by one (the pattern has matched them all).
  const std::string order = m[4].str();
  for (auto it = std::sregex_iterator(order.begin(), order.end(), orderItem); it != std::sregex_iterator(); ++it) {
    const std::string name = IdentifierText((*it)[1].str());
    if (q.orderColumn.empty()) q.orderColumn = name;
    else q.thenBy.push_back(name);
  }
  return q;
}

std::string FeedOrderRefusal(const FeedQuery& query, const std::vector<std::string>& keyFields) {
  if (query.thenBy.empty()) return {};
  std::vector<std::string> order{Lower(query.orderColumn)}, key;
  for (const std::string& name : query.thenBy) order.push_back(Lower(name));
  for (const std::string& name : keyFields) key.push_back(Lower(name));
  const bool keyAlone = order == key;
  const bool columnThenKey = order.size() == key.size() + 1 && std::equal(key.begin(), key.end(), order.begin() + 1);
  return keyAlone || columnThenKey ? std::string() : "the list's order is not a column then the key's columns";
}

std::string KeyedRead(const std::string& sql, const std::vector<std::string>& keyNames, const FeedKeys& keys) {
  std::string text = sql;
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';')) text.pop_back();
  std::string condition;
  if (keyNames.size() == 1) {
    condition = Quoted(keyNames[0]) + " IN (";
    for (std::size_t i = 0; i < keys.keys.size(); ++i) condition += (i ? ", " : "") + keys.keys[i].literals[0];
    condition += ")";
  } else {
    for (std::size_t i = 0; i < keys.keys.size(); ++i) {
      condition += i ? " OR (" : "(";
      for (std::size_t k = 0; k < keyNames.size(); ++k)
        condition += (k ? " AND " : "") + Quoted(keyNames[k]) + " = " + keys.keys[i].literals[k];
      condition += ")";
    }
  }
  return "SELECT * FROM (" + text + ") vornik_changed WHERE " + condition;
}

bool PatchRows(SharedRows& rows, const SharedRows& changed, const FeedKeys& keys, const std::vector<int>& keyColumns,
               int orderColumn, bool nullsFirst, const std::function<void(const RowEdit&)>& edited, std::string& why,
               long long likelyRow) {
  const Order order{orderColumn, keyColumns, nullsFirst};
  const RowStore& fresh = changed->store;
  // The changed rows by key.
  auto freshRowOf = [&](const FeedKeys::Key& key) -> long long {
    for (std::size_t r = 0; r < fresh.RowCount(); ++r)
      if (HoldsKey(fresh, r, keyColumns, key)) return static_cast<long long>(r);
    return -1;
  };
  // The index of the rows by key that came with them (waiting for it while
  // it is being made). Without one, rows are looked for row by row, and
  // the index is made afterwards, off this thread, for the next patch.
  std::shared_ptr<KeyIndex> index;
  const int scannedBefore = rows->scannedPatches;
  if (rows->keyIndex.valid()) index = rows->keyIndex.get();
  if (index && (index->Store() != &rows->store || index->Column() != keyColumns[0] ||
                index->Size() != rows->store.RowCount()))
    index.reset();
  rows->keyIndex = {};
  // A row out (the index told first, while the row is still there), or a
  // row in; each makes a new result.
  auto step = [&](bool insert, std::size_t at, std::size_t freshRow, const KeyIndex::Found& found) {
    std::shared_ptr<RowSet> next = EditOf(rows);
    if (insert) next->store.InsertRows(at, std::shared_ptr<const RowStore>(changed, &changed->store), freshRow, 1);
    else next->store.RemoveRows(at, 1);
    const SharedRows before = std::exchange(rows, std::move(next));  // alive while the index reads its key
    if (index && insert) index->Inserted(at, rows->store);
    else if (index) index->Removed(found, rows->store);
    edited({insert ? RowEdit::Inserted : RowEdit::Removed, at});
  };
  for (const FeedKeys::Key& key : keys.keys) {
    if (key.texts.size() != keyColumns.size()) {
      why = "the change log's key has other columns than the list's";
      return false;
    }
    const long long freshRow = freshRowOf(key);
    if (freshRow >= 0 && !nullsFirst && fresh.Get(static_cast<std::size_t>(freshRow), orderColumn).tag == RowStore::Null) {
      why = "a NULL in the order column, which the engine sorts last";
      return false;
    }
    // Where the changed row goes: the first row that sorts after it.
    const RowStore& now = rows->store;
    std::size_t at = now.RowCount();
    if (freshRow >= 0) {
      std::size_t lo = 0, hi = now.RowCount();
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (order(now, mid, fresh, static_cast<std::size_t>(freshRow)) < 0) lo = mid + 1;
        else hi = mid;
      }
      at = lo;
    }
    // The row as it was: where the changed row goes, when it did not move
    // (its order value is the same), or the likely row; else looked for.
    long long old = -1;
    KeyIndex::Found found;
    if (index) {
      found = index->Find(keyColumns, key);
      old = found.row;
    } else if (freshRow >= 0 && at < now.RowCount() && HoldsKey(now, at, keyColumns, key)) {
      old = static_cast<long long>(at);
    } else if (likelyRow >= 0 && static_cast<std::size_t>(likelyRow) < now.RowCount() &&
               HoldsKey(now, static_cast<std::size_t>(likelyRow), keyColumns, key)) {
      old = likelyRow;
    } else {
      old = FindKey(now, keyColumns, key);
    }
    if (old >= 0) {
      step(false, static_cast<std::size_t>(old), 0, found);
      if (static_cast<std::size_t>(old) < at) --at;
    }
    if (freshRow >= 0) step(true, at, static_cast<std::size_t>(freshRow), {});
  }
  if (index) {
    index->FoldIfDue();
    std::promise<std::shared_ptr<KeyIndex>> made;
    made.set_value(std::move(index));
    rows->keyIndex = made.get_future().share();
  } else if (scannedBefore == 0) {
    rows->scannedPatches = scannedBefore + 1;
  } else {
    // The rows are never changed, and they outlive the build: the last
    // future of it, theirs, waits for it as they are destroyed.
    const RowSet* done = rows.get();
    const int column = keyColumns[0];
    rows->keyIndex = std::async(std::launch::async, [done, column] { return KeyIndex::Build(done->store, column); }).share();
  }
  return true;
}

}  // namespace platform_internal
