#include "KeyIndex.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <mutex>

namespace platform_internal {

namespace {

// -1, 0, 1 as key cell a sorts before, with or after b: NULL first, then
// integers by value, then texts by their bytes.
int KeyCompare(const RowStore::Cell& a, const RowStore::Cell& b) {
  auto rank = [](const RowStore::Cell& c) { return c.tag == RowStore::Null ? 0 : c.tag == RowStore::Integer ? 1 : 2; };
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (a.tag == RowStore::Integer) return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
  const int order = a.text.compare(b.text);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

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

// The first of [lo, hi) at which below(i) is false, below being true up to
// some point and false from there.
template <class Below>
std::size_t FirstNotBelow(std::size_t lo, std::size_t hi, const Below& below) {
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (below(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Distinct integer keys that fill most of their range (numbered rows): each
// row's place is the rank of its value among the values, counted in a
// bitmap of the range, in two passes and 8 bytes a row (the values, then
// the rows) instead of a sort. False, with `rows` as it was, for other
// keys (a NULL, a value twice, a range more than four times the rows).
bool DenseBuild(const RowStore& store, int column, std::vector<std::uint32_t>& rows) {
  std::int64_t least = 0, most = 0;
  const std::size_t n = store.RowCount();
  if (!store.IntegerBounds(column, least, most)) return false;
  const auto range = static_cast<std::uint64_t>(most) - static_cast<std::uint64_t>(least) + 1;
  if (range > 4 * static_cast<std::uint64_t>(n) || range > std::numeric_limits<std::uint32_t>::max()) return false;
  std::vector<std::uint32_t> values(n);
  std::vector<std::uint64_t> bits((range + 63) / 64, 0);
  RowStore::ColumnReader reader(store, column, 0);
  for (std::size_t r = 0; r < n; ++r) {
    const RowStore::Cell cell = reader.Next();
    if (cell.tag != RowStore::Integer) return false;
    const auto v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(cell.integer) - static_cast<std::uint64_t>(least));
    std::uint64_t& word = bits[v >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if (word & bit) return false;
    word |= bit;
    values[r] = v;
  }
  // The values below each word's first.
  std::vector<std::uint32_t> below(bits.size());
  std::uint32_t count = 0;
  for (std::size_t w = 0; w < bits.size(); ++w) {
    below[w] = count;
    count += static_cast<std::uint32_t>(__builtin_popcountll(bits[w]));
  }
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint32_t v = values[r];
    const std::uint64_t lower = bits[v >> 6] & ((std::uint64_t{1} << (v & 63)) - 1);
    rows[below[v >> 6] + static_cast<std::uint32_t>(__builtin_popcountll(lower))] = static_cast<std::uint32_t>(r);
  }
  return true;
}

std::atomic<long long> buildCpuNs{0};
std::atomic<int> builds{0};

long long ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

bool HoldsKey(const RowStore& store, std::size_t row, const std::vector<int>& keyColumns, const FeedKeys::Key& key) {
  std::string scratch;
  for (std::size_t k = 0; k < keyColumns.size(); ++k)
    if (CellText(store.Get(row, keyColumns[k]), scratch) != key.texts[k]) return false;
  return true;
}

double KeyIndexBuildCpuMs() { return static_cast<double>(buildCpuNs.load()) / 1e6; }
int KeyIndexBuilds() { return builds.load(); }

std::shared_ptr<KeyIndex> KeyIndex::Build(const RowStore& store, int column) {
  // One build at a time in the program: the windows' builds would
  // otherwise add their working memory up at once.
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  const long long cpu0 = ThreadCpuNs();
  struct Count {
    long long cpu0;
    ~Count() {
      buildCpuNs += ThreadCpuNs() - cpu0;
      ++builds;
    }
  } count{cpu0};
  auto index = std::make_shared<KeyIndex>();
  index->store_ = &store;
  index->column_ = column;
  const std::size_t n = store.RowCount();
  std::vector<std::uint32_t>& rows = index->rows_;
  rows.resize(n);
  if (n == 0 || DenseBuild(store, column, rows)) return index;
  for (std::size_t r = 0; r < n; ++r) rows[r] = static_cast<std::uint32_t>(r);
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
      for (std::size_t i = 0; i < n; ++i) rows[i] = static_cast<std::uint32_t>(values[i]);
      return index;
    }
    SortByValue(rows, values);
    return index;
  }
  values = {};
  std::vector<RowStore::Cell> cells;
  cells.reserve(n);
  RowStore::ColumnReader reader(store, column, 0);
  for (std::size_t r = 0; r < n; ++r) cells.push_back(reader.Next());
  std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) { return KeyCompare(cells[a], cells[b]) < 0; });
  return index;
}

std::size_t KeyIndex::FoldEvery() const { return std::clamp<std::size_t>(rows_.size() / 1024, 16, 4096); }

std::uint32_t KeyIndex::Now(std::uint32_t r) const {
  // Its rank among the folded rows still there, then past the rows put in
  // before it.
  const auto gone = static_cast<std::uint32_t>(std::lower_bound(goneRows_.begin(), goneRows_.end(), r) - goneRows_.begin());
  const std::uint32_t rank = r - gone;
  const auto added =
      static_cast<std::uint32_t>(std::upper_bound(addedShifted_.begin(), addedShifted_.end(), rank) - addedShifted_.begin());
  return rank + added;
}

bool KeyIndex::IsGone(std::size_t entry, std::size_t* at) const {
  const auto it = std::lower_bound(goneEntries_.begin(), goneEntries_.end(), entry);
  if (at) *at = static_cast<std::size_t>(it - goneEntries_.begin());
  return it != goneEntries_.end() && *it == entry;
}

RowStore::Cell KeyIndex::EntryCell(std::size_t entry) const {
  std::size_t at = 0;
  if (!goneEntries_.empty() && IsGone(entry, &at)) return goneKeys_[at].View();
  return store_->Get(Now(rows_[entry]), column_);
}

KeyIndex::Found KeyIndex::Find(const std::vector<int>& keyColumns, const FeedKeys::Key& key) const {
  const RowStore& store = *store_;
  for (const RowStore::Cell& cell : KeyCells(key.texts[0])) {
    // The folded entries of the cell (those taken out among them keep
    // their place by their key's copy).
    const std::size_t lo =
        FirstNotBelow(0, rows_.size(), [&](std::size_t i) { return KeyCompare(EntryCell(i), cell) < 0; });
    const std::size_t hi =
        FirstNotBelow(lo, rows_.size(), [&](std::size_t i) { return KeyCompare(EntryCell(i), cell) <= 0; });
    for (std::size_t i = lo; i < hi; ++i) {
      if (IsGone(i)) continue;
      const std::uint32_t row = Now(rows_[i]);
      if (HoldsKey(store, row, keyColumns, key)) return {row, false, i};
    }
    // The rows put in since.
    auto addedCell = [&](std::size_t j) { return store.Get(addedByKey_[j], column_); };
    const std::size_t alo =
        FirstNotBelow(0, addedByKey_.size(), [&](std::size_t j) { return KeyCompare(addedCell(j), cell) < 0; });
    for (std::size_t j = alo; j < addedByKey_.size() && KeyCompare(addedCell(j), cell) == 0; ++j)
      if (HoldsKey(store, addedByKey_[j], keyColumns, key)) return {addedByKey_[j], true, j};
  }
  return {};
}

// The rows put in since the fold, from number `from` on, move by `by`.
void KeyIndex::Shift(std::size_t from, int by) {
  const auto step = static_cast<std::uint32_t>(by);
  for (std::uint32_t& r : added_) r += r >= from ? step : 0;
  for (std::uint32_t& r : addedByKey_) r += r >= from ? step : 0;
}

void KeyIndex::Reshift() {
  addedShifted_.resize(added_.size());
  for (std::size_t j = 0; j < added_.size(); ++j) addedShifted_[j] = added_[j] - static_cast<std::uint32_t>(j);
}

void KeyIndex::Removed(const Found& found, const RowStore& after) {
  const auto row = static_cast<std::uint32_t>(found.row);
  if (found.added) {
    addedByKey_.erase(addedByKey_.begin() + static_cast<std::ptrdiff_t>(found.entry));
    added_.erase(std::lower_bound(added_.begin(), added_.end(), row));
  } else {
    const RowStore::Cell cell = store_->Get(row, column_);
    std::size_t at = 0;
    IsGone(found.entry, &at);
    goneEntries_.insert(goneEntries_.begin() + static_cast<std::ptrdiff_t>(at), found.entry);
    goneKeys_.insert(goneKeys_.begin() + static_cast<std::ptrdiff_t>(at), KeyCell{cell.tag, cell.integer, std::string(cell.text)});
    const std::uint32_t folded = rows_[found.entry];
    goneRows_.insert(std::lower_bound(goneRows_.begin(), goneRows_.end(), folded), folded);
  }
  Shift(row + 1, -1);
  Reshift();
  store_ = &after;
}

void KeyIndex::Inserted(std::size_t at, const RowStore& after) {
  store_ = &after;
  Shift(at, 1);
  const auto row = static_cast<std::uint32_t>(at);
  added_.insert(std::lower_bound(added_.begin(), added_.end(), row), row);
  const RowStore::Cell cell = after.Get(at, column_);
  const std::size_t place = FirstNotBelow(0, addedByKey_.size(), [&](std::size_t j) {
    return KeyCompare(after.Get(addedByKey_[j], column_), cell) <= 0;
  });
  addedByKey_.insert(addedByKey_.begin() + static_cast<std::ptrdiff_t>(place), row);
  Reshift();
}

void KeyIndex::FoldIfDue() {
  if (EditsKept() >= FoldEvery()) Fold();
}

void KeyIndex::Fold() {
  if (EditsKept() == 0) return;
  const std::size_t folded = rows_.size();
  // The number now of a folded number r is r plus an offset that changes
  // only where a row was taken out (after it) or where a row put in comes
  // before it: a table of that offset by ranges of folded numbers (at most
  // 65,536), with the ranges that hold such a change marked, where each
  // number is worked out on its own.
  int shift = 0;
  while ((folded >> shift) > 65536) ++shift;
  const std::size_t ranges = (folded >> shift) + 1;
  std::vector<std::int64_t> offset(ranges);
  std::vector<unsigned char> changes(ranges, 0);
  for (std::uint32_t g : goneRows_) changes[(static_cast<std::size_t>(g) + 1) >> shift] = 1;
  for (std::uint32_t s : addedShifted_) {
    // The least folded number whose rank reaches s.
    const std::size_t r = FirstNotBelow(s, static_cast<std::size_t>(s) + goneRows_.size() + 1, [&](std::size_t x) {
      const auto gone = static_cast<std::size_t>(std::lower_bound(goneRows_.begin(), goneRows_.end(), x) - goneRows_.begin());
      return x - gone < s;
    });
    if ((r >> shift) < ranges) changes[r >> shift] = 1;
  }
  for (std::size_t b = 0; b < ranges; ++b) {
    const auto first = static_cast<std::uint32_t>(b << shift);
    offset[b] = static_cast<std::int64_t>(Now(first)) - static_cast<std::int64_t>(first);
  }
  // The entries still there, with their numbers now.
  std::size_t write = 0, nextGone = 0;
  for (std::size_t i = 0; i < folded; ++i) {
    if (nextGone < goneEntries_.size() && goneEntries_[nextGone] == i) {
      ++nextGone;
      continue;
    }
    const std::uint32_t r = rows_[i];
    const std::size_t b = r >> shift;
    rows_[write++] = changes[b] ? Now(r) : static_cast<std::uint32_t>(static_cast<std::int64_t>(r) + offset[b]);
  }
  rows_.resize(write);
  // The rows put in, each before the first entry of a greater key (their
  // places ascend with their key order), moved in from the back.
  const RowStore& store = *store_;
  std::vector<std::size_t> places(addedByKey_.size());
  for (std::size_t j = 0; j < addedByKey_.size(); ++j) {
    const RowStore::Cell cell = store.Get(addedByKey_[j], column_);
    places[j] = FirstNotBelow(j ? places[j - 1] : 0, write,
                              [&](std::size_t i) { return KeyCompare(store.Get(rows_[i], column_), cell) <= 0; });
  }
  rows_.resize(write + addedByKey_.size());
  std::size_t from = write, to = rows_.size();
  for (std::size_t j = addedByKey_.size(); j-- > 0;) {
    while (from > places[j]) rows_[--to] = rows_[--from];
    rows_[--to] = addedByKey_[j];
  }
  goneEntries_.clear();
  goneKeys_.clear();
  goneRows_.clear();
  added_.clear();
  addedByKey_.clear();
  addedShifted_.clear();
}

}  // namespace platform_internal
