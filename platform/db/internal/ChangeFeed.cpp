#include "ChangeFeed.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <regex>

#include "../TableSchema.h"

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

bool HoldsKey(const RowStore& store, std::size_t row, const std::vector<int>& keyColumns, const FeedKeys::Key& key) {
  std::string scratch;
  for (std::size_t k = 0; k < keyColumns.size(); ++k)
    if (CellText(store.Get(row, keyColumns[k]), scratch) != key.texts[k]) return false;
  return true;
}

// The row of `key`, looked for row by row; -1 when none holds it. An
// integer key is compared as a number, without writing each row's text.
long long FindKey(const RowStore& store, const std::vector<int>& keyColumns, const FeedKeys::Key& key) {
  const std::size_t n = store.RowCount();
  if (n == 0) return -1;
  const std::string& first = key.texts[0];
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
  const bool integer = error == std::errc() && end == first.data() + first.size() && std::to_string(number) == first;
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

// The row numbers of a result in the order of their first key column (a
// row's key cell: NULL, then integers by value, then texts by bytes; rows
// of one cell in any order), 4 bytes a row: the row of a key is found by
// bisection, and the numbers follow each edit of the rows by one pass that
// the compiler vectorises, in place of reading every row's key.
struct KeyIndex {
  const RowStore* store = nullptr;  // the rows that the numbers name
  int column = -1;
  std::vector<std::uint32_t> rows;
};

namespace {

int KeyCompare(const RowStore::Cell& a, const RowStore::Cell& b) { return Compare(a, b, true); }

// Sorts `rows` by `values` (of the same length), least first: a radix sort
// of 11 bits a pass, passing over the digits that all values share.
void SortByValue(std::vector<std::uint32_t>& rows, std::vector<std::uint64_t>& values) {
  const std::size_t n = rows.size();
  std::vector<std::uint32_t> rowsOut(n);
  std::vector<std::uint64_t> valuesOut(n);
  for (int shift = 0; shift < 64; shift += 11) {
    std::size_t count[2049] = {};
    for (std::uint64_t v : values) ++count[((v >> shift) & 2047) + 1];
    if (count[((values[0] >> shift) & 2047) + 1] == n) continue;  // one digit for all
    for (std::size_t d = 1; d < 2049; ++d) count[d] += count[d - 1];
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = count[(values[i] >> shift) & 2047]++;
      rowsOut[at] = rows[i];
      valuesOut[at] = values[i];
    }
    rows.swap(rowsOut);
    values.swap(valuesOut);
  }
}

std::shared_ptr<KeyIndex> BuildKeyIndex(const RowStore& store, int column) {
  // One build at a time in the program: the windows' builds would
  // otherwise add their working memory up at once.
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  auto index = std::make_shared<KeyIndex>();
  index->store = &store;
  index->column = column;
  const std::size_t n = store.RowCount();
  index->rows.resize(n);
  for (std::size_t r = 0; r < n; ++r) index->rows[r] = static_cast<std::uint32_t>(r);
  if (n == 0) return index;
  // Integers (the usual key): by value, the sign bit flipped so that the
  // bits sort as the numbers do.
  std::vector<std::uint64_t> values;
  values.reserve(n);
  {
    RowStore::ColumnReader reader(store, column, 0);
    for (std::size_t r = 0; r < n; ++r) {
      const RowStore::Cell cell = reader.Next();
      if (cell.tag != RowStore::Integer) break;
      values.push_back(static_cast<std::uint64_t>(cell.integer) ^ (std::uint64_t{1} << 63));
    }
  }
  if (values.size() == n) {
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    if (*most - *least <= std::numeric_limits<std::uint32_t>::max()) {
      // Keys within 2^32 of each other (the usual case): each value and its
      // row number packed into one word and sorted in place, so that the
      // build holds 12 bytes a row at most, not the radix sort's 24.
      const std::uint64_t base = *least;
      for (std::size_t r = 0; r < n; ++r) values[r] = ((values[r] - base) << 32) | r;
      std::sort(values.begin(), values.end());
      for (std::size_t i = 0; i < n; ++i) index->rows[i] = static_cast<std::uint32_t>(values[i]);
      return index;
    }
    SortByValue(index->rows, values);
    return index;
  }
  values = {};
  std::vector<RowStore::Cell> cells;
  cells.reserve(n);
  RowStore::ColumnReader reader(store, column, 0);
  for (std::size_t r = 0; r < n; ++r) cells.push_back(reader.Next());
  std::sort(index->rows.begin(), index->rows.end(),
            [&](std::uint32_t a, std::uint32_t b) { return KeyCompare(cells[a], cells[b]) < 0; });
  return index;
}

// The entries of the index whose key cell is `cell`, in the rows `store`.
std::pair<std::size_t, std::size_t> KeyRange(const KeyIndex& index, const RowStore& store, const RowStore::Cell& cell) {
  auto below = [&](std::size_t i) { return KeyCompare(store.Get(index.rows[i], index.column), cell); };
  std::size_t lo = 0, hi = index.rows.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (below(mid) < 0) lo = mid + 1;
    else hi = mid;
  }
  std::size_t end = lo, top = index.rows.size();
  while (end < top) {
    const std::size_t mid = end + (top - end) / 2;
    if (below(mid) <= 0) end = mid + 1;
    else top = mid;
  }
  return {lo, end};
}

// The cells that a key's first text may be stored as: an integer, a text
// and, for an empty one, NULL.
std::vector<RowStore::Cell> KeyCells(const std::string& text) {
  std::vector<RowStore::Cell> cells;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc() && end == text.data() + text.size() && std::to_string(number) == text)
    cells.push_back({RowStore::Integer, number, {}});
  cells.push_back({RowStore::Text, 0, text});
  if (text.empty()) cells.push_back({RowStore::Null, 0, {}});
  return cells;
}

// The entry of the row of `key` in the index; -1 when no row holds it.
long long IndexEntryOf(const KeyIndex& index, const RowStore& store, const std::vector<int>& keyColumns,
                       const FeedKeys::Key& key) {
  for (const RowStore::Cell& cell : KeyCells(key.texts[0])) {
    const auto [lo, hi] = KeyRange(index, store, cell);
    for (std::size_t i = lo; i < hi; ++i)
      if (HoldsKey(store, index.rows[i], keyColumns, key)) return static_cast<long long>(i);
  }
  return -1;
}

// Row numbers from `from` on move by `by` (a row taken out or put in).
void Renumber(KeyIndex& index, std::uint32_t from, int by) {
  const auto step = static_cast<std::uint32_t>(by);
  for (std::uint32_t& r : index.rows) r += r >= from ? step : 0;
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
               int orderColumn, bool nullsFirst, const std::function<void(const RowEdit&)>& edited, std::string& why) {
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
  if (index && (index->store != &rows->store || index->column != keyColumns[0] ||
                index->rows.size() != rows->store.RowCount()))
    index.reset();
  rows->keyIndex = {};
  auto step = [&](bool insert, std::size_t at, std::size_t freshRow) {
    std::shared_ptr<RowSet> next = EditOf(rows);
    if (insert) next->store.InsertRows(at, std::shared_ptr<const RowStore>(changed, &changed->store), freshRow, 1);
    else next->store.RemoveRows(at, 1);
    rows = std::move(next);
    const RowStore& now = rows->store;
    if (!index) {
      edited({insert ? RowEdit::Inserted : RowEdit::Removed, at});
      return;
    }
    index->store = &now;
    if (insert) {
      Renumber(*index, static_cast<std::uint32_t>(at), 1);
      const auto [lo, hi] = KeyRange(*index, now, now.Get(at, index->column));
      index->rows.insert(index->rows.begin() + static_cast<std::ptrdiff_t>(hi), static_cast<std::uint32_t>(at));
    }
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
    // (its order value is the same); else looked for.
    long long old = -1;
    long long entry = -1;
    if (index) {
      entry = IndexEntryOf(*index, now, keyColumns, key);
      if (entry >= 0) old = index->rows[static_cast<std::size_t>(entry)];
    } else if (freshRow >= 0 && at < now.RowCount() && HoldsKey(now, at, keyColumns, key)) {
      old = static_cast<long long>(at);
    } else {
      old = FindKey(now, keyColumns, key);
    }
    if (old >= 0) {
      if (index) {
        index->rows.erase(index->rows.begin() + static_cast<std::ptrdiff_t>(entry));
        Renumber(*index, static_cast<std::uint32_t>(old) + 1, -1);
      }
      step(false, static_cast<std::size_t>(old), 0);
      if (static_cast<std::size_t>(old) < at) --at;
    }
    if (freshRow >= 0) step(true, at, static_cast<std::size_t>(freshRow));
  }
  if (index) {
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
    rows->keyIndex = std::async(std::launch::async, [done, column] { return BuildKeyIndex(done->store, column); }).share();
  }
  return true;
}

}  // namespace platform_internal
