#pragma once
// The rows of a result in the order of their key, to find a changed row's
// place without reading every row: made once for a result (off the main
// thread, see ChangeFeed.cpp) and then kept up to date by each patch.
// Only the library's own .cpp files (and its tests and benchmarks) include
// this header.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../internal/RowStore.h"
#include "Engine.h"

namespace platform_internal {

// True when row `row` of `store` holds `key` in the key columns (each
// cell's text as a field's AsString gives it).
bool HoldsKey(const RowStore& store, std::size_t row, const std::vector<int>& keyColumns, const FeedKeys::Key& key);

// The row numbers of a result sorted by its first key column (a row's key
// cell: NULL, then integers by value, then texts by bytes; rows of one
// cell in any order), 4 bytes a row: a key's row is found by bisection.
//
// A row taken out or put in would move the numbers of every row after it,
// one pass over all of them; the index instead keeps the edits since its
// last fold apart: the rows taken out (their entries, their numbers as
// folded and a copy of their key cell, which the bisection still meets)
// and the rows put in (their numbers now, in key order). A folded number
// becomes the number now by two bisections of those (the rows taken out
// before it, the rows put in before it), so that a step costs the
// logarithm of the rows and the edits kept, and every FoldEvery edits one
// pass folds them into the numbers (amortised: a few row numbers a step).
class KeyIndex {
 public:
  // Made from every row of `store` (which it does not keep).
  static std::shared_ptr<KeyIndex> Build(const RowStore& store, int column);

  int Column() const { return column_; }
  // The rows it names; `RowCount` of the store it follows.
  std::size_t Size() const { return rows_.size() - goneEntries_.size() + added_.size(); }
  // The rows (the store) that its numbers name now.
  const RowStore* Store() const { return store_; }

  // Where a key's row is: its number in Store(), and which entry holds it.
  struct Found {
    long long row = -1;  // -1: no row holds the key
    bool added = false;  // an entry of a row put in since the last fold
    std::size_t entry = 0;
  };
  Found Find(const std::vector<int>& keyColumns, const FeedKeys::Key& key) const;
  // The row `found` is taken out of Store(); `after` is the rows without it.
  void Removed(const Found& found, const RowStore& after);
  // Row `at` of `after` (the rows now) was put in.
  void Inserted(std::size_t at, const RowStore& after);
  // Folds the edits kept into the numbers when they have become FoldEvery.
  void FoldIfDue();
  void Fold();
  // The edits kept at most before a fold: a thousandth of the rows (at
  // least 16, at most 4,096).
  std::size_t FoldEvery() const;
  std::size_t EditsKept() const { return goneEntries_.size() + added_.size(); }

 private:
  // A copy of a row's key cell, which outlives the row.
  struct KeyCell {
    RowStore::Tag tag = RowStore::Null;
    std::int64_t integer = 0;
    std::string text;
    RowStore::Cell View() const { return {tag, integer, text}; }
  };
  // Folded row number `r` (of a row not taken out) as the number now.
  std::uint32_t Now(std::uint32_t r) const;
  RowStore::Cell EntryCell(std::size_t entry) const;
  bool IsGone(std::size_t entry, std::size_t* at = nullptr) const;
  void Shift(std::size_t from, int by);
  void Reshift();

  const RowStore* store_ = nullptr;
  int column_ = -1;
  std::vector<std::uint32_t> rows_;  // by key; the numbers as of the last fold
  // Since the last fold, the rows taken out: their entries (ascending),
  // the key cell of each (in the same order), and their folded numbers
  // (ascending).
  std::vector<std::size_t> goneEntries_;
  std::vector<KeyCell> goneKeys_;
  std::vector<std::uint32_t> goneRows_;
  // The rows put in since: their numbers now, ascending; the same in key
  // order; and for the number of a folded row, added_[j] - j.
  std::vector<std::uint32_t> added_;
  std::vector<std::uint32_t> addedByKey_;
  std::vector<std::uint32_t> addedShifted_;
};

// The CPU time that the program's index builds took (ms), and how many there
// were: the one-off cost of a window's first patches, for the benchmarks.
double KeyIndexBuildCpuMs();
int KeyIndexBuilds();

}  // namespace platform_internal
