#pragma once
// The rows of a query result, read once and then shared, unchanged, by
// every data set (and list) that shows them. The data sets fill it and the
// list boxes read it; it knows neither. Only the library's own .cpp files
// include this header.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform_internal {

// The cells of a result, packed back to back into large blocks, without an
// allocation per row or per value. Each cell is a header varint h (LEB128)
// and its value:
//   h == 0   NULL
//   h == 1   an integer: a second varint follows, the value zigzag-encoded
//   h even   text of (h >> 1) - 1 bytes of UTF-8, which follow
// A row never straddles two blocks; every 16th row is indexed, so a row is
// found by one index look-up and at most 15 rows skipped.
//
// Why not Qt's own result cache (a scrollable QSqlQuery)? It keeps every
// value as a QVariant holding a UTF-16 QString: at 1,000,000 rows of the
// sample table that is several times the memory of this store (query_bench
// prints both), and the windows hold their rows for as long as they show
// them.
class RowStore {
 public:
  enum Tag : std::uint8_t { Null = 0, Integer = 1, Text = 2 };

  struct Cell {
    Tag tag = Null;
    std::int64_t integer = 0;
    std::string_view text;
  };

  explicit RowStore(int columns = 0);
  RowStore(RowStore&&) noexcept = default;
  RowStore& operator=(RowStore&&) noexcept = default;

  std::size_t RowCount() const { return rows_; }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // Bytes held: its own blocks and the row index (not the rows that it
  // shares with a base, see ShareWith).
  std::size_t BytesHeld() const;

  // Writing a row: BeginRow with an upper bound of the row's size (see
  // TextBound, IntegerBound), then one Put call per column, then EndRow.
  static constexpr std::size_t IntegerBound() { return 10; }
  static constexpr std::size_t TextBound(std::size_t bytes) { return 10 + bytes; }
  void BeginRow(std::size_t maxBytes);
  void PutNull();
  void PutInteger(std::int64_t value);
  void PutText(const char* data, std::size_t length);
  void EndRow();

  Cell Get(std::size_t row, int column) const;

  // Reading a result again: each row written from now on that is the same
  // as the next rows of `base` (an earlier result of the same read, of the
  // same columns) is not kept twice: the store refers to the bytes of
  // base's row instead, which it keeps alive. A row that is not there (an
  // inserted or changed one) is kept as written; rows of base that are
  // not met (deleted ones) are passed by when the next few rows of base
  // include the row written. So a read again after a few changes holds
  // little more than the earlier read. base must stay alive until
  // EndSharing; the store does not change it.
  void ShareWith(const RowStore& base);
  void EndSharing() { base_ = nullptr; }

  // ---- Edited results ----
  // A result that is an earlier one with some rows taken out and others
  // put in (the rows that changed, read by key): runs of rows of other
  // stores, which it keeps alive, in place of copies of their bytes. A run
  // is found by bisection; an edit splits at most one run and moves the
  // runs after it, so it costs the number of runs, which a rewrite into
  // one store of its own bounds (kMostRuns: amortised over that many
  // edits). Edit a store that nobody else reads yet: a store that is shown
  // is shared as const.
  // The rows of `from` (an edited one's runs, or all its rows as one run).
  static RowStore EditOf(const std::shared_ptr<const RowStore>& from);
  bool IsEdited() const { return edited_; }
  // Puts `count` rows of `from`, from `row` on, before row `at` (at ==
  // RowCount() appends). `from` must be a store that is not edited.
  void InsertRows(std::size_t at, const std::shared_ptr<const RowStore>& from, std::size_t row, std::size_t count);
  void RemoveRows(std::size_t at, std::size_t count);
  std::size_t RunCount() const { return runs_.size(); }

  // True when every value of the column is text (or NULL, taken as empty
  // text) and the values never decrease in byte order from row to row: a
  // range of the column may then be searched by bisection.
  bool ColumnInByteOrder(int column) const;
  // False when no row holds the integer `value` in the column as an
  // integer or as text: every value of the column is an integer (or NULL)
  // and `value` lies outside the least and greatest of them (a bound that
  // rows taken out leave as it was). A new number (the greatest plus one)
  // is thus known to be new without reading the rows.
  bool MayHoldInteger(int column, std::int64_t value) const;
  // True, with a least and a greatest bound of them, when every value of
  // the column is an integer (or NULL) and there is one.
  bool IntegerBounds(int column, std::int64_t& least, std::int64_t& most) const;

  // Reads one column of consecutive rows, cheaper than Get per row.
  class ColumnReader {
   public:
    ColumnReader(const RowStore& store, int column, std::size_t row);
    // The current row's cell, then on to the next row.
    Cell Next();

   private:
    void EnterRun();
    const RowStore& store_;
    int column_;
    std::size_t row_;
    std::size_t block_;
    const char* p_;
    // An edited store: the run read, and a reader of its rows.
    std::size_t run_ = 0;
    std::size_t leftInRun_ = 0;
    std::unique_ptr<ColumnReader> inner_;
  };

 private:
  static constexpr std::size_t kBlockSize = 1 << 20;
  static constexpr std::size_t kFirstBlockSize = 4 << 10;
  // While sharing: the rows of its own are the few that changed.
  static constexpr std::size_t kSharingBlockSize = 64 << 10;
  static constexpr std::size_t kIndexStep = 16;
  // The rows of base passed by at most, looking for the row written.
  static constexpr int kLookAhead = 16;
  // Rows not found in base one after another, after which the store stops
  // looking: the rest of the read is not the earlier one.
  static constexpr int kMissesToStop = 256;
  // A run of consecutive rows in one buffer: of the store's own, or of a
  // base's that the store shares.
  struct Block {
    std::shared_ptr<char[]> buffer;
    const char* begin;  // its first row
  };
  // A place in base's rows.
  struct BaseRow {
    std::size_t row = 0;
    std::size_t block = 0;
    const char* start = nullptr;
  };
  bool ShareWrittenRow();
  void NextBaseRow(BaseRow& at) const;
  const char* RowEnd(const char* start) const;
  struct ColumnState {
    bool inOrder = true;
    bool onlyIntegers = true;  // no text in the column (NULLs aside)
    bool anyInteger = false;
    std::int64_t least = 0, most = 0;  // of its integers, when any
    void NoteInteger(std::int64_t value) {
      least = anyInteger ? std::min(least, value) : value;
      most = anyInteger ? std::max(most, value) : value;
      anyInteger = true;
    }
    const char* last = nullptr;  // the previous row's text, for the order check
    std::size_t lastLength = 0;
  };
  void NoteText(const char* data, std::size_t length);
  void NoteNonText();
  std::size_t BlockOf(std::size_t row) const;
  const char* RowStart(std::size_t row, std::size_t* block = nullptr) const;
  static const char* ReadCell(const char* p, Cell* cell);

  // An edited store's rows: runs of other stores' rows.
  static constexpr std::size_t kMostRuns = 2048;
  struct Run {
    std::shared_ptr<const RowStore> store;
    std::size_t first;
    std::size_t count;
  };
  std::size_t RunOf(std::size_t row) const;
  // Splits the run that holds `row` so that a run begins there; returns
  // that run's index (runs_.size() for RowCount()).
  std::size_t SplitAt(std::size_t row);
  void Renumber(std::size_t fromRun);
  void NoteInsertedOrder(std::size_t at, std::size_t count);
  void Rewrite();
  bool edited_ = false;
  std::vector<Run> runs_;
  std::vector<std::size_t> runFirst_;  // the first row of each run

  std::vector<Block> blocks_;
  std::vector<std::size_t> blockFirstRow_;  // the first row of each block
  std::size_t blockBytes_ = 0;              // of the buffers of its own
  std::size_t sharedBytes_ = 0;             // of the rows shared with a base
  // The buffer that rows are written into, and whether the last block is
  // its run of rows.
  std::shared_ptr<char[]> fresh_;
  std::size_t freshCapacity_ = 0;
  std::size_t freshUsed_ = 0;
  bool lastBlockFresh_ = false;
  char* rowStart_ = nullptr;
  char* write_ = nullptr;
  const RowStore* base_ = nullptr;
  BaseRow baseNext_;  // the row of base that the next row written may be
  int misses_ = 0;
  // While the last block shares base's rows: base's block and the end of
  // the last row shared.
  std::size_t sharedBlock_ = 0;
  const char* sharedEnd_ = nullptr;
  int writeColumn_ = 0;
  std::size_t rows_ = 0;
  std::vector<const char*> index_;  // the start of every 16th row
  std::vector<ColumnState> columns_;
};

class KeyIndex;

// A whole result: its columns and its rows. Once read it is never changed,
// so it is shared through std::shared_ptr<const RowSet>.
struct RowSet {
  explicit RowSet(int columns = 0) : store(columns) {}
  std::vector<std::string> columnNames;
  std::vector<bool> integerColumns;
  // PostgreSQL: the tables (pg_class oids) that the columns come from,
  // each once; empty for SQLite and for columns of no table.
  std::vector<std::uint32_t> tables;
  RowStore store;
  // The rows in the order of their key, made after the second patch of the
  // rows (ChangeFeed.cpp, off the main thread) and handed on to each
  // patched result: not a part of the rows' value.
  mutable std::shared_future<std::shared_ptr<KeyIndex>> keyIndex;
  // The patches that found their rows without an index, one after
  // another: a window's single change (its own Add) makes none, the next
  // one starts it, so that an index costs memory only where rows keep
  // changing.
  mutable int scannedPatches = 0;
};

using SharedRows = std::shared_ptr<const RowSet>;

// A result to edit (RowStore::EditOf): the columns of `from`, and its rows
// as runs.
std::shared_ptr<RowSet> EditOf(const SharedRows& from);

// The empty result of a closed data set.
const SharedRows& NoRows();

// One cell of shared rows, named by its owner's handle on the rows, a row
// and a column: what a list keeps in place of a copy of the cell's text.
struct RowCell {
  const SharedRows* rows = nullptr;
  std::size_t row = 0;
  int column = -1;
};

// The text of a cell as a field's AsString gives it (an integer in
// decimal, NULL as an empty text), in `scratch` when it is not stored as
// text.
std::string_view CellText(const RowStore::Cell& cell, std::string& scratch);

}  // namespace platform_internal
