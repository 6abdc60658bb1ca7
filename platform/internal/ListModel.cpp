/*
 * Backs a Qt list view with items that are either rows of one column in a shared row set or texts
 * of the model's own. Neighbouring items lie in segments, which map an item number to a row or an
 * index in texts_, so a long run of cells costs one entry instead of a copy per item. Texts set
 * over cells sit apart in changed_ and win when an item is read. Appended items count at once but
 * reach the views later, in one batch from the event loop; inserting and removing announce that
 * backlog first. Searches bisect a sorted column and otherwise scan.
 */
#include "ListModel.h"

#include <algorithm>
#include <utility>

namespace platform_internal {

namespace {

// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). Bytes of 0x80 and
// above stay above 'z', so parts of UTF-8 sequences do not count as letters.
bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// True when text begins with prefix, ASCII letters in either case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(prefix[i]);
    // The letter test is needed because other pairs also differ by 0x20 alone, such as '[' (0x5B)
    // and '{' (0x7B).
    if (a != b && !(IsAsciiLetter(a) && (a ^ 0x20) == b)) return false;
  }
  return true;
}

}  // namespace

QVariant ListModel::data(const QModelIndex& index, int role) const {
  // Items past announced_ exist in the list, but the views have not been told of them yet.
  if (!index.isValid() || index.row() >= announced_) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // The view returned by TextView may point into scratch, so scratch must outlive the conversion.
  std::string scratch;
  const std::string_view text = TextView(index.row(), scratch);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ListModel::Text(int i) const {
  std::string scratch;
  return std::string(TextView(i, scratch));
}

void ListModel::SetText(int i, const std::string& s) {
  const Segment& seg = SegmentOf(i);
  // A row set may be shared with others, so a cell's new text goes into changed_ and the row set
  // stays as it is.
  if (seg.rows) changed_[i] = s;
  else texts_[seg.row + static_cast<std::size_t>(i - seg.first)] = s;
  if (i < announced_) {
    QModelIndex idx = index(i);
    emit dataChanged(idx, idx, {Qt::DisplayRole});
  }
}

int ListModel::Append(const std::string& s, TObject* object) {
  if (segments_.empty() || segments_.back().rows) segments_.push_back({count_, 0, nullptr, 0, texts_.size()});
  texts_.push_back(s);
  return Appended(object);
}

int ListModel::AppendCell(const RowCell& cell) {
  const Segment* last = segments_.empty() ? nullptr : &segments_.back();
  // The cell extends the last segment only if it is the next row of the same column and row set:
  // after row 5 with count 3, that is row 8.
  if (!last || last->rows.get() != cell.rows->get() || last->column != cell.column ||
      last->row + static_cast<std::size_t>(last->count) != cell.row)
    segments_.emplace_back(Segment{count_, 0, *cell.rows, cell.column, cell.row});
  return Appended(nullptr);
}

int ListModel::AppendCells(const RowCell& cell, std::size_t count) {
  const int first = count_;
  if (count == 0) return first;
  // The first cell opens or extends a segment and queues the announcement; the others then only
  // raise the counts, whatever their number.
  AppendCell(cell);
  const auto more = static_cast<int>(count - 1);
  segments_.back().count += more;
  count_ += more;
  if (!objects_.empty()) objects_.resize(static_cast<std::size_t>(count_), nullptr);
  return first;
}

void ListModel::Flush() {
  const int n = Count();
  if (n <= announced_) return;
  beginInsertRows(QModelIndex(), announced_, n - 1);
  // Qt wants the model to grow between the begin and end calls, so announced_ moves here.
  announced_ = n;
  endInsertRows();
}

// Makes a segment begin at item `at` and returns its index, or the number of segments when `at` is
// at or past the end. Splitting a segment with first 10, count 5, row 20 at item 12 leaves 10 to
// 11 from row 20 and 12 to 14 from row 22.
std::size_t ListModel::SplitAt(int at) {
  if (at >= count_) return segments_.size();
  auto it = std::upper_bound(segments_.begin(), segments_.end(), at,
                             [](int v, const Segment& s) { return v < s.first; });
  const auto s = static_cast<std::size_t>(it - segments_.begin()) - 1;
  const int into = at - segments_[s].first;
  if (into == 0) return s;
  Segment tail = segments_[s];
  tail.first = at;
  tail.count -= into;
  tail.row += static_cast<std::size_t>(into);
  segments_[s].count = into;
  segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(s + 1), std::move(tail));
  return s + 1;
}

// Rebuilds the item numbers from the segment counts, and count_ with them; the segments before
// fromSegment must already be right.
void ListModel::Renumber(std::size_t fromSegment) {
  int first = fromSegment == 0 ? 0 : segments_[fromSegment - 1].first + segments_[fromSegment - 1].count;
  for (std::size_t s = fromSegment; s < segments_.size(); ++s) {
    segments_[s].first = first;
    first += segments_[s].count;
  }
  count_ = first;
}

// Items given a text of their own keep it when items before them come or go.
void ListModel::ShiftChanged(int from, int by) {
  if (changed_.empty()) return;
  // Built as a new map, since a key moved in place could meet one that has not moved yet.
  std::unordered_map<int, std::string> shifted;
  for (auto& [i, text] : changed_)
    shifted.emplace(i < from ? i : i + by, std::move(text));
  changed_.swap(shifted);
}

void ListModel::InsertCells(int at, const RowCell& cell, std::size_t count) {
  if (count == 0) return;
  // Views must know the pending items before an insertion among them is announced, or their row
  // numbers would disagree with the model's.
  Flush();
  at = std::clamp(at, 0, count_);
  const auto n = static_cast<int>(count);
  beginInsertRows(QModelIndex(), at, at + n - 1);
  const std::size_t s = SplitAt(at);
  segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(s), Segment{at, n, *cell.rows, cell.column, cell.row});
  Renumber(s);
  ShiftChanged(at, n);
  // objects_ may be shorter than the list; items past its end have no object, so nothing needs to
  // shift there.
  if (static_cast<std::size_t>(at) < objects_.size()) objects_.insert(objects_.begin() + at, count, nullptr);
  announced_ = count_;
  endInsertRows();
}

void ListModel::InsertText(int at, const std::string& s) {
  Flush();
  at = std::clamp(at, 0, count_);
  beginInsertRows(QModelIndex(), at, at);
  const std::size_t seg = SplitAt(at);
  segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(seg), Segment{at, 1, nullptr, 0, texts_.size()});
  texts_.push_back(s);
  Renumber(seg);
  ShiftChanged(at, 1);
  if (static_cast<std::size_t>(at) < objects_.size()) objects_.insert(objects_.begin() + at, nullptr);
  announced_ = count_;
  endInsertRows();
}

void ListModel::RemoveItems(int first, int count) {
  Flush();
  if (first < 0 || count <= 0 || first >= count_) return;
  // Compared by subtraction, so a huge count cannot overflow first + count.
  count = std::min(count, count_ - first);
  beginRemoveRows(QModelIndex(), first, first + count - 1);
  // The lower split must come first: it may add a segment, which would make an index taken for the
  // upper one stale.
  const std::size_t from = SplitAt(first);
  const std::size_t to = SplitAt(first + count);
  segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(from),
                  segments_.begin() + static_cast<std::ptrdiff_t>(to));
  Renumber(from);
  if (!changed_.empty()) {
    // Removed items' texts go before the shift: after removing items 2 and 3, the text of item 4
    // moves to key 2, which must be free.
    for (int i = first; i < first + count; ++i) changed_.erase(i);
    ShiftChanged(first + count, -count);
  }
  if (!objects_.empty() && static_cast<std::size_t>(first) < objects_.size())
    objects_.erase(objects_.begin() + first,
                   objects_.begin() + std::min<std::ptrdiff_t>(first + count, static_cast<std::ptrdiff_t>(objects_.size())));
  announced_ = count_;
  endRemoveRows();
}

// Swaps in another row set of the same length when the items are all cells of this column;
// otherwise changes nothing. Item i then shows row i, texts in changed_ stay, and no model signal
// is sent.
bool ListModel::FollowRows(const RowCell& cell) {
  const RowSet& rows = **cell.rows;
  if (static_cast<std::size_t>(count_) != rows.store.RowCount()) return false;
  for (const Segment& s : segments_)
    if (!s.rows || s.column != cell.column) return false;
  segments_.assign(1, Segment{0, count_, *cell.rows, cell.column, 0});
  if (count_ == 0) segments_.clear();
  return true;
}

void ListModel::Clear() {
  beginResetModel();
  // Swapping with empty containers gives the memory back, which clear() need not do.
  std::vector<Segment>().swap(segments_);
  std::vector<std::string>().swap(texts_);
  std::unordered_map<int, std::string>().swap(changed_);
  std::vector<TObject*>().swap(objects_);
  count_ = announced_ = 0;
  endResetModel();
}

// Searches from start to the end, then wraps: with 10 items and start 7, items 7 to 9 and then 0
// to 6. A start out of range means 0.
int ListModel::Find(const std::string& prefix, int start) const {
  if (count_ == 0) return -1;
  if (start < 0 || start >= count_) start = 0;
  int found = -1;
  // True settles the search even when found is -1; only false leads to the scan.
  if (Bisect(prefix, start, found)) return found;
  for (int pass = 0; pass < 2; ++pass) {
    const int from = pass == 0 ? start : 0, to = pass == 0 ? count_ : start;
    if ((found = Scan(prefix, from, to)) >= 0) return found;
  }
  return -1;
}

int ListModel::Appended(TObject* object) {
  ++segments_.back().count;
  ++count_;
  // objects_ stays empty until an item brings an object; earlier items are then filled in with
  // nullptr.
  if (object || !objects_.empty()) {
    objects_.resize(static_cast<std::size_t>(count_ - 1), nullptr);
    objects_.push_back(object);
  }
  // One queued flush serves however many appends happen before the event loop runs it.
  if (!flushQueued_) {
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          flushQueued_ = false;
          Flush();
        },
        Qt::QueuedConnection);
  }
  return count_ - 1;
}

// Needs a non-empty list and an i within it. With segments starting at 0, 5 and 9, item 6 finds 9
// as the first start beyond it and steps back to 5.
const ListModel::Segment& ListModel::SegmentOf(int i) const {
  if (segments_.back().first <= i) return segments_.back();
  auto it = std::upper_bound(segments_.begin(), segments_.end(), i,
                             [](int v, const Segment& s) { return v < s.first; });
  return *(it - 1);
}

std::string_view ListModel::TextView(int i, std::string& scratch) const {
  if (!changed_.empty())
    if (auto it = changed_.find(i); it != changed_.end()) return it->second;
  const Segment& seg = SegmentOf(i);
  const std::size_t at = seg.row + static_cast<std::size_t>(i - seg.first);
  if (!seg.rows) return texts_[at];
  return CellText(seg.rows->store.Get(at, seg.column), scratch);
}

// Items from..to-1 in turn, each segment read in one pass.
int ListModel::Scan(const std::string& prefix, int from, int to) const {
  std::string scratch;
  for (int i = from; i < to;) {
    const Segment& seg = SegmentOf(i);
    const int end = std::min(to, seg.first + seg.count);
    // The column reader sees only the row set, so once changed_ holds texts the items go through
    // TextView.
    if (!seg.rows || !changed_.empty()) {
      for (; i < end; ++i)
        if (StartsWithIgnoringCase(TextView(i, scratch), prefix)) return i;
      continue;
    }
    RowStore::ColumnReader reader(seg.rows->store, seg.column, seg.row + static_cast<std::size_t>(i - seg.first));
    for (; i < end; ++i)
      if (StartsWithIgnoringCase(CellText(reader.Next(), scratch), prefix)) return i;
  }
  return -1;
}

// A list of one column's rows in byte order: the items that begin with
// the prefix in any ASCII case are found by bisection, one byte at a
// time. The items that share the first d bytes form a range, ordered by
// byte d; each case of the next byte narrows it to a sub-range. False
// when the list is not such a list (or the prefix has too many cases).
bool ListModel::Bisect(const std::string& prefix, int start, int& found) const {
  if (segments_.size() != 1 || !segments_[0].rows || !changed_.empty()) return false;
  const Segment& seg = segments_[0];
  const RowStore& store = seg.rows->store;
  if (!store.ColumnInByteOrder(seg.column)) return false;
  // Byte d of item i, -1 past its end (shorter texts sort first).
  auto byteAt = [&](int i, std::size_t d) {
    const RowStore::Cell cell = store.Get(seg.row + static_cast<std::size_t>(i), seg.column);
    return d < cell.text.size() ? static_cast<int>(static_cast<unsigned char>(cell.text[d])) : -1;
  };
  std::vector<std::pair<int, int>> ranges{{0, count_}}, next;
  for (std::size_t d = 0; d < prefix.size() && !ranges.empty(); ++d) {
    const auto c = static_cast<unsigned char>(prefix[d]);
    std::vector<int> cases{c};
    // Cases go in ascending byte order, which keeps the ranges in list order for the final pick.
    if (IsAsciiLetter(c)) cases = {std::min(c & ~0x20, c | 0x20), std::max(c & ~0x20, c | 0x20)};
    next.clear();
    for (const auto& [lo, hi] : ranges)
      for (int b : cases) {
        // Within a range byte d ascends, so two bisections bound the items that have b there. For
        // "ab" in Ab, Ba, aB, ab, the first byte leaves items 0 and 2 to 3, the second 0, 2 and 3.
        int l = lo, h = hi;  // first item whose byte d is >= b
        while (l < h) {
          const int m = l + (h - l) / 2;
          if (byteAt(m, d) < b) l = m + 1;
          else h = m;
        }
        int e = l, eh = hi;  // first item whose byte d is > b
        while (e < eh) {
          const int m = e + (eh - e) / 2;
          if (byteAt(m, d) <= b) e = m + 1;
          else eh = m;
        }
        if (l < e) next.emplace_back(l, e);
      }
    ranges.swap(next);
    // Each letter can double the ranges, so 13 letters could give 8192; past 4096 the plain scan
    // takes over.
    if (ranges.size() > 4096) return false;
  }
  found = -1;
  // Takes the first match at or after start, else wraps to the first of all.
  for (const auto& [lo, hi] : ranges)
    if (hi > start) {
      found = std::max(lo, start);
      break;
    }
  if (found < 0 && !ranges.empty()) found = ranges.front().first;
  return true;
}

}  // namespace platform_internal
