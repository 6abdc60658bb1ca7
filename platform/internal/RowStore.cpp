/*
 * Packs rows into blocks of bytes and reads them back by walking the cells from the nearest row
 * start it knows. A row is written by BeginRow, one Put call per column in order, and EndRow,
 * which either keeps the bytes or, when they equal one of the next rows of a base store, refers to
 * that store's block and reuses the space. The Put calls also note for each column whether its
 * texts rise in byte order and between which bounds its integers lie. An edited store has no bytes
 * of its own: it lists runs of rows in other stores, which inserting and removing split and
 * renumber, and which are copied into one packed store when they become too many.
 */
#include "RowStore.h"

#include <algorithm>
#include <cstring>

#include "../SysUtils.h"

namespace platform_internal {

namespace {

// Seven bits to a byte, the lowest first, with the top bit set while more follow: 300 becomes AC
// 02 in hex. A 64-bit value takes up to 10 bytes.
inline char* PutVarint(char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>(static_cast<unsigned char>(v) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

// Returns the byte after the number. The end is known only by a byte without its top bit, so p
// must stand where PutVarint began.
inline const char* GetVarint(const char* p, std::uint64_t& v) {
  auto b = static_cast<unsigned char>(*p++);
  v = b & 0x7F;
  for (int shift = 7; b & 0x80; shift += 7) {
    b = static_cast<unsigned char>(*p++);
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
  }
  return p;
}

}  // namespace

RowStore::RowStore(int columns) : columns_(static_cast<std::size_t>(columns)) {}

// Counts the blocks allocated here, whole, even where not yet filled; blocks shared from a base
// store are not counted.
std::size_t RowStore::BytesHeld() const {
  return blockBytes_ + index_.capacity() * sizeof(const char*) +
         blockFirstRow_.capacity() * (sizeof(std::size_t) + sizeof(Block));
}

// maxBytes must cover all that the row's Put calls will write, tags and lengths included, as they
// do not check the room left.
void RowStore::BeginRow(std::size_t maxBytes) {
  if (!fresh_ || freshCapacity_ - freshUsed_ < maxBytes) {
    // Blocks grow from a few kilobytes, doubling the bytes held, to their
    // full size: a result of a few rows (a keyed read, the change log's)
    // takes no block of a megabyte to map and unmap. A row larger than a
    // block gets a buffer of its own.
    const std::size_t full = base_ ? kSharingBlockSize : kBlockSize;
    const std::size_t size = std::max(std::clamp(blockBytes_, kFirstBlockSize, full), maxBytes);
    fresh_ = std::shared_ptr<char[]>(new char[size]);
    blockBytes_ += size;
    freshCapacity_ = size;
    freshUsed_ = 0;
    // The new block is listed by EndRow, and only once a row stays in it.
    lastBlockFresh_ = false;
  }
  rowStart_ = write_ = fresh_.get() + freshUsed_;
  writeColumn_ = 0;
}

void RowStore::NoteText(const char* data, std::size_t length) {
  if (static_cast<std::size_t>(writeColumn_) >= columns_.size()) return;
  ColumnState& c = columns_[static_cast<std::size_t>(writeColumn_)];
  if (c.inOrder && c.last) {
    const int order = std::memcmp(c.last, data, std::min(c.lastLength, length));
    // Where the shared length is equal the shorter text comes first: "ab" then "abc" is in order,
    // and so are equal texts, but "abc" then "ab" is not. Once lost, the order is not regained.
    if (order > 0 || (order == 0 && c.lastLength > length)) c.inOrder = false;
  }
  c.last = data;
  c.lastLength = length;
}

void RowStore::NoteNonText() {
  if (static_cast<std::size_t>(writeColumn_) < columns_.size())
    columns_[static_cast<std::size_t>(writeColumn_)].inOrder = false;
}

void RowStore::PutNull() {
  // NULL reads as empty text, which sorts first, as SQL's NULLS FIRST.
  static const char empty = 0;
  // The static byte gives the empty text an address, since a null last means that no text came
  // before. The integer bounds are left alone: NULLs do not spoil them.
  NoteText(&empty, 0);
  *write_++ = 0;
  ++writeColumn_;
}

void RowStore::PutInteger(std::int64_t value) {
  if (static_cast<std::size_t>(writeColumn_) < columns_.size())
    columns_[static_cast<std::size_t>(writeColumn_)].NoteInteger(value);
  NoteNonText();
  *write_++ = 1;
  // The sign moves to the lowest bit, so that small negative numbers stay short too: 0, -1, 1, -2
  // are written as 0, 1, 2, 3.
  write_ = PutVarint(write_, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
  ++writeColumn_;
}

void RowStore::PutText(const char* data, std::size_t length) {
  if (static_cast<std::size_t>(writeColumn_) < columns_.size())
    columns_[static_cast<std::size_t>(writeColumn_)].onlyIntegers = false;
  // The first byte tells the kinds apart. Doubling makes it even, so it is never the integers' tag
  // 1, and the added 1 makes an empty text 2, which keeps 0 for NULL.
  write_ = PutVarint(write_, (static_cast<std::uint64_t>(length) + 1) << 1);
  std::memcpy(write_, data, length);
  // Noted after the copy, so that the column remembers the store's bytes and not the caller's,
  // which may be gone by the next row.
  NoteText(write_, length);
  write_ += length;
  ++writeColumn_;
}

void RowStore::EndRow() {
  const char* start = rowStart_;
  if (!base_ || !ShareWrittenRow()) {
    // A block is listed again when rows of its own follow shared ones, since each entry stands for
    // rows that lie one after another in memory.
    if (!lastBlockFresh_) {
      blocks_.push_back({fresh_, rowStart_});
      blockFirstRow_.push_back(rows_);
      lastBlockFresh_ = true;
    }
    // Only a row that is kept moves this mark. After a shared row it stays, and the next row is
    // written over the same bytes.
    freshUsed_ = static_cast<std::size_t>(write_ - fresh_.get());
  } else {
    // Sharing has set sharedEnd_ to the end of base's copy, so the row's length back from it is
    // where that copy starts.
    start = sharedEnd_ - (write_ - rowStart_);
  }
  if (rows_ % kIndexStep == 0) index_.push_back(start);
  write_ = rowStart_ = nullptr;
  ++rows_;
}

void RowStore::ShareWith(const RowStore& base) {
  // An edited base has no blocks to refer to, and another number of columns would split its bytes
  // wrongly; either turns sharing off. base is kept by address, so it must live while rows are
  // being written.
  base_ = base.ColumnCount() == ColumnCount() && !base.edited_ ? &base : nullptr;
  baseNext_ = BaseRow{};
  misses_ = 0;
  if (base_ && base.rows_ > 0) baseNext_.start = base.blocks_[0].begin;
}

const char* RowStore::RowEnd(const char* start) const {
  const int columns = ColumnCount();
  for (int c = 0; c < columns; ++c) start = ReadCell(start, nullptr);
  return start;
}

void RowStore::NextBaseRow(BaseRow& at) const {
  const RowStore& base = *base_;
  // Rows lie end to end only within a block; at a block's last row the next start comes from the
  // following entry. After base's last row the position must not be read, so callers compare
  // at.row with the row count first.
  at.start = RowEnd(at.start);
  ++at.row;
  if (at.block + 1 < base.blocks_.size() && base.blockFirstRow_[at.block + 1] == at.row)
    at.start = base.blocks_[++at.block].begin;
}

// The row just written, when it is one of base's next rows: the store
// refers to base's bytes and takes back the space written.
bool RowStore::ShareWrittenRow() {
  const RowStore& base = *base_;
  const auto length = static_cast<std::size_t>(write_ - rowStart_);
  BaseRow at = baseNext_;
  // Looks past a few of base's rows, so that rows gone since do not end the sharing: with B next
  // in base and C written, B is passed and C is found. When nothing matches, baseNext_ stays, as
  // the row may just be a new one.
  for (int passed = 0; passed <= kLookAhead && at.row < base.rows_; ++passed, NextBaseRow(at)) {
    const char* end = RowEnd(at.start);
    if (static_cast<std::size_t>(end - at.start) != length || std::memcmp(at.start, rowStart_, length) != 0) continue;
    // The current entry goes on only if this row directly follows the last shared one in the same
    // block; after any gap or change of block a new entry begins.
    if (lastBlockFresh_ || blocks_.empty() || sharedBlock_ != at.block || sharedEnd_ != at.start) {
      blocks_.push_back({base.blocks_[at.block].buffer, at.start});
      blockFirstRow_.push_back(rows_);
      lastBlockFresh_ = false;
      sharedBlock_ = at.block;
    }
    sharedEnd_ = end;
    sharedBytes_ += length;
    // The order check's previous texts are now base's.
    for (ColumnState& c : columns_)
      if (c.last >= rowStart_ && c.last <= write_) c.last = at.start + (c.last - rowStart_);
    NextBaseRow(at);
    baseNext_ = at;
    misses_ = 0;
    return true;
  }
  // Counts misses in a row, as a match sets it to 0. Once there are too many, sharing ends for
  // good and no further row pays for the comparing.
  if (++misses_ >= kMissesToStop) base_ = nullptr;
  return false;
}

// Returns the start of the next cell. With a null cell it only steps over this one.
const char* RowStore::ReadCell(const char* p, Cell* cell) {
  std::uint64_t v;
  if (*p == 1) {
    p = GetVarint(p + 1, v);
    if (cell) {
      cell->tag = Integer;
      // Undoes PutInteger's folding: 3 gives 1 ^ -1, which is -2.
      cell->integer = static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    return p;
  }
  p = GetVarint(p, v);
  if (v == 0) {
    if (cell) *cell = Cell{};
    return p;
  }
  const auto length = static_cast<std::size_t>((v >> 1) - 1);
  if (cell) {
    cell->tag = Text;
    // A view into the block, not a copy: it holds only while the block does.
    cell->text = std::string_view(p, length);
  }
  return p + length;
}

std::size_t RowStore::BlockOf(std::size_t row) const {
  // The last block that begins at or before the row: with first rows 0, 40 and 90, row 40 is in
  // block 1 and row 89 too.
  auto it = std::upper_bound(blockFirstRow_.begin(), blockFirstRow_.end(), row);
  return static_cast<std::size_t>(it - blockFirstRow_.begin()) - 1;
}

const char* RowStore::RowStart(std::size_t row, std::size_t* blockOut) const {
  const std::size_t block = BlockOf(row);
  const std::size_t indexed = row - row % kIndexStep;
  std::size_t from = indexed;
  const char* p = index_[indexed / kIndexStep];
  // When the row's block begins after the indexed row, the walk must start at the block, as bytes
  // do not run on from one block to the next. Were the step 16, row 37 would be reached from row
  // 32, or from 35 if its block began there.
  if (blockFirstRow_[block] > indexed) {
    from = blockFirstRow_[block];
    p = blocks_[block].begin;
  }
  const int columns = ColumnCount();
  for (; from < row; ++from)
    for (int c = 0; c < columns; ++c) p = ReadCell(p, nullptr);
  if (blockOut) *blockOut = block;
  return p;
}

RowStore::Cell RowStore::Get(std::size_t row, int column) const {
  if (edited_) {
    const Run& run = runs_[RunOf(row)];
    // The row's distance into its run is added to the run's first row: if a run begins at row 100
    // here and at row 7 of its store, row 103 is row 10 there.
    return run.store->Get(run.first + (row - runFirst_[static_cast<std::size_t>(&run - runs_.data())]), column);
  }
  const char* p = RowStart(row);
  for (int c = 0; c < column; ++c) p = ReadCell(p, nullptr);
  Cell cell;
  ReadCell(p, &cell);
  return cell;
}

bool RowStore::ColumnInByteOrder(int column) const {
  return column >= 0 && column < ColumnCount() && columns_[static_cast<std::size_t>(column)].inOrder;
}

bool RowStore::IntegerBounds(int column, std::int64_t& least, std::int64_t& most) const {
  if (column < 0 || column >= ColumnCount()) return false;
  const ColumnState& c = columns_[static_cast<std::size_t>(column)];
  // A column of nothing but NULLs has no bounds to give. After a removal the bounds may be wider
  // than the values left.
  if (!c.onlyIntegers || !c.anyInteger) return false;
  least = c.least;
  most = c.most;
  return true;
}

bool RowStore::MayHoldInteger(int column, std::int64_t value) const {
  if (column < 0 || column >= ColumnCount()) return true;
  const ColumnState& c = columns_[static_cast<std::size_t>(column)];
  if (!c.onlyIntegers) return true;
  // False is certain, true only means perhaps: with bounds 5 and 90, 100 is ruled out, but 50 need
  // not be there.
  return c.anyInteger && value >= c.least && value <= c.most;
}

RowStore::ColumnReader::ColumnReader(const RowStore& store, int column, std::size_t row)
    : store_(store), column_(column), row_(row), block_(0), p_(nullptr) {
  // Such a reader has no position, so Next must not be called on it.
  if (row >= store.RowCount()) return;
  if (!store.edited_) {
    p_ = store.RowStart(row, &block_);
    return;
  }
  run_ = store.RunOf(row);
  EnterRun();
}

void RowStore::ColumnReader::EnterRun() {
  const Run& run = store_.runs_[run_];
  const std::size_t into = row_ - store_.runFirst_[run_];
  // A run of 50 rows that begins at row 100, entered at row 120, is 20 rows in with 30 left.
  leftInRun_ = run.count - into;
  inner_ = std::make_unique<ColumnReader>(*run.store, column_, run.first + into);
}

RowStore::Cell RowStore::ColumnReader::Next() {
  if (store_.edited_) {
    // The next run is entered only when a row of it is asked for, so reading the last row does not
    // reach past the last run.
    if (leftInRun_ == 0) {
      ++run_;
      EnterRun();
    }
    --leftInRun_;
    ++row_;
    return inner_->Next();
  }
  const int columns = store_.ColumnCount();
  Cell cell;
  const char* p = p_;
  // Steps over the row's other cells as well, since that is how the start of the next row is
  // found.
  for (int c = 0; c < columns; ++c) p = ReadCell(p, c == column_ ? &cell : nullptr);
  ++row_;
  if (block_ + 1 < store_.blocks_.size() && store_.blockFirstRow_[block_ + 1] == row_)
    p = store_.blocks_[++block_].begin;
  p_ = p;
  return cell;
}

// ---- Edited results ----

RowStore RowStore::EditOf(const std::shared_ptr<const RowStore>& from) {
  RowStore store(from->ColumnCount());
  store.edited_ = true;
  for (std::size_t c = 0; c < store.columns_.size(); ++c) {
    store.columns_[c] = from->columns_[c];
    store.columns_[c].last = nullptr;
  }
  if (from->edited_) {
    // An edited source hands on its runs, so that edits of edits do not pile up into chains of
    // stores.
    store.runs_ = from->runs_;
    store.runFirst_ = from->runFirst_;
  } else if (from->rows_ > 0) {
    store.runs_.push_back({from, 0, from->rows_});
    store.runFirst_.push_back(0);
  }
  store.rows_ = from->rows_;
  return store;
}

std::size_t RowStore::RunOf(std::size_t row) const {
  auto it = std::upper_bound(runFirst_.begin(), runFirst_.end(), row);
  return static_cast<std::size_t>(it - runFirst_.begin()) - 1;
}

// Changes no row, only where runs begin. Splitting at 15 a run of 20 that begins at 10 leaves 5 in
// it and puts a run of 15 behind it, whose index is returned.
std::size_t RowStore::SplitAt(std::size_t row) {
  if (row >= rows_) return runs_.size();
  const std::size_t r = RunOf(row);
  const std::size_t into = row - runFirst_[r];
  if (into == 0) return r;
  Run tail{runs_[r].store, runs_[r].first + into, runs_[r].count - into};
  runs_[r].count = into;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(r + 1), std::move(tail));
  runFirst_.insert(runFirst_.begin() + static_cast<std::ptrdiff_t>(r + 1), row);
  return r + 1;
}

// The runs before fromRun must be numbered rightly already; the total in rows_ is computed anew
// from the counts.
void RowStore::Renumber(std::size_t fromRun) {
  runFirst_.resize(runs_.size());
  std::size_t first = fromRun == 0 ? 0 : runFirst_[fromRun - 1] + runs_[fromRun - 1].count;
  for (std::size_t r = fromRun; r < runs_.size(); ++r) {
    runFirst_[r] = first;
    first += runs_[r].count;
  }
  rows_ = first;
}

void RowStore::InsertRows(std::size_t at, const std::shared_ptr<const RowStore>& from, std::size_t row,
                          std::size_t count) {
  if (count == 0) return;
  // A packed store moves its contents into a shared store and becomes a single run over it, so no
  // row is copied.
  if (!edited_) *this = EditOf(std::make_shared<const RowStore>(std::move(*this)));
  at = std::min(at, rows_);
  const std::size_t r = SplitAt(at);
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(r), Run{from, row, count});
  runFirst_.insert(runFirst_.begin() + static_cast<std::ptrdiff_t>(r), at);
  Renumber(r);
  // After Renumber, because the check reads the rows through their new numbers.
  NoteInsertedOrder(at, count);
  if (runs_.size() > kMostRuns) Rewrite();
}

void RowStore::RemoveRows(std::size_t at, std::size_t count) {
  if (at >= rows_ || count == 0) return;
  if (!edited_) *this = EditOf(std::make_shared<const RowStore>(std::move(*this)));
  // Cut before the sum below is formed, so that a huge count cannot overflow it.
  count = std::min(count, rows_ - at);
  const std::size_t from = SplitAt(at);
  // The second split lies at or behind the first, so the index in from still holds.
  const std::size_t to = SplitAt(at + count);
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(from), runs_.begin() + static_cast<std::ptrdiff_t>(to));
  runFirst_.erase(runFirst_.begin() + static_cast<std::ptrdiff_t>(from),
                  runFirst_.begin() + static_cast<std::ptrdiff_t>(to));
  Renumber(from);
  if (runs_.size() > kMostRuns) Rewrite();
}

// The byte order of a column holds across rows put in when each is
// between its neighbours (a removal never breaks it); the integers' bounds
// widen to the rows put in (a removal leaves them a bound).
void RowStore::NoteInsertedOrder(std::size_t at, std::size_t count) {
  auto textOf = [this](std::size_t row, int column, bool& isText) {
    const Cell cell = Get(row, column);
    isText = cell.tag != Integer;
    return cell.text;
  };
  for (int c = 0; c < ColumnCount(); ++c) {
    ColumnState& state = columns_[static_cast<std::size_t>(c)];
    // The integers' bounds take in the rows put in.
    for (std::size_t row = at; row < at + count && state.onlyIntegers; ++row) {
      const Cell cell = Get(row, c);
      if (cell.tag == Integer) state.NoteInteger(cell.integer);
      else if (cell.tag == Text) state.onlyIntegers = false;
    }
    if (!state.inOrder) continue;
    // One neighbour on each side is checked as well: 3 rows put in at 10 mean comparing rows 9 to
    // 13. The others keep the order they had.
    const std::size_t from = at == 0 ? 0 : at - 1;
    const std::size_t to = std::min(rows_, at + count + 1);
    bool isText = true;
    std::string_view previous = textOf(from, c, isText);
    for (std::size_t row = from + 1; row < to && isText; ++row) {
      const std::string_view text = textOf(row, c, isText);
      if (text < previous) isText = false;
      previous = text;
    }
    if (!isText) state.inOrder = false;
  }
}

// Back to one store of its own, when the runs have become too many.
void RowStore::Rewrite() {
  RowStore plain(ColumnCount());
  for (const Run& run : runs_) {
    std::size_t block = 0;
    const char* p = run.store->RowStart(run.first, &block);
    for (std::size_t i = 0; i < run.count; ++i) {
      const char* end = run.store->RowEnd(p);
      const auto length = static_cast<std::size_t>(end - p);
      plain.BeginRow(length);
      // Copied as written, without the Put calls, so the columns' notes are not made here and are
      // carried over at the end.
      std::memcpy(plain.write_, p, length);
      plain.write_ += length;
      plain.EndRow();
      p = end;
      if (block + 1 < run.store->blocks_.size() && run.store->blockFirstRow_[block + 1] == run.first + i + 1)
        p = run.store->blocks_[++block].begin;
    }
  }
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    plain.columns_[c] = columns_[c];
    plain.columns_[c].last = nullptr;
  }
  *this = std::move(plain);
}

std::shared_ptr<RowSet> EditOf(const SharedRows& from) {
  auto rows = std::make_shared<RowSet>(from->store.ColumnCount());
  rows->columnNames = from->columnNames;
  rows->integerColumns = from->integerColumns;
  rows->tables = from->tables;
  // The pointer aims at the store but shares ownership of the whole row set, which thus lives as
  // long as a run refers to it.
  rows->store = RowStore::EditOf(std::shared_ptr<const RowStore>(from, &from->store));
  return rows;
}

const SharedRows& NoRows() {
  static const SharedRows none = std::make_shared<const RowSet>();
  return none;
}

// The view lasts only as long as what it points into: scratch for an integer, the row's block for
// a text. NULL gives an empty view.
std::string_view CellText(const RowStore::Cell& cell, std::string& scratch) {
  switch (cell.tag) {
    case RowStore::Integer: return scratch = IntToStr(cell.integer);
    case RowStore::Text: return cell.text;
    default: return {};
  }
}

}  // namespace platform_internal
