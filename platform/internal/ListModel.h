#pragma once
// The Qt model behind a TListBox: its items, in texts of its own or as
// references to cells of shared rows (RowStore.h). Only the library's own
// .cpp files include this header.

#include <QAbstractListModel>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RowStore.h"

class TObject;

namespace platform_internal {

// The list's items. Items added as cells refer to the rows they come from
// (consecutive rows of one column make one segment), so the list holds no
// copy of their texts; other items are texts of the list's own. New rows
// are announced to the view in batches: one insertion for all rows added
// since the last announcement, on the next turn of the event loop or as
// soon as the view or its selection is consulted. A million Add calls thus
// cost a million appends and one notification, and the view converts only
// the rows it draws.
class ListModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : announced_; }
  QVariant data(const QModelIndex& index, int role) const override;

  int Count() const { return count_; }
  std::string Text(int i) const;
  TObject* Object(int i) const {
    return static_cast<std::size_t>(i) < objects_.size() ? objects_[static_cast<std::size_t>(i)] : nullptr;
  }
  void SetText(int i, const std::string& s);
  int Append(const std::string& s, TObject* object);
  int AppendCell(const RowCell& cell);
  // Appends `count` cells of one column from cell's row on; returns the
  // index of the first.
  int AppendCells(const RowCell& cell, std::size_t count);
  // Edits in the middle, announced to the view at once as an insertion or
  // a removal of those rows (the rows appended before are announced
  // first). Each costs the number of segments, never the number of items.
  // Puts `count` cells of one column, from cell's row on, before item at.
  void InsertCells(int at, const RowCell& cell, std::size_t count);
  // Puts a text of the list's own before item at.
  void InsertText(int at, const std::string& s);
  void RemoveItems(int first, int count);
  // The items are, from now, the cells of cell's column in all the rows of
  // cell's rows, which the caller knows to hold the same texts in the same
  // order (the rows that the edits made): the list refers to them as one
  // run again. No item changes, so the view is told nothing. False, with
  // nothing changed, when the list is not all cells of that column or the
  // counts differ.
  bool FollowRows(const RowCell& cell);
  // Announces the rows added since the last announcement to the view.
  void Flush();
  void Clear();

  // The first item from `start` on, wrapping round, whose text begins with
  // prefix (ASCII letters in either case); -1 when none does.
  int Find(const std::string& prefix, int start) const;

 private:
  struct Segment {
    int first;  // the list index of its first item
    int count;
    SharedRows rows;  // null: the list's own texts
    int column;
    std::size_t row;  // of its first item: in rows, or in texts_
  };

  int Appended(TObject* object);
  // The index of the segment that begins at item `at` (splitting one),
  // segments_.size() at the end.
  std::size_t SplitAt(int at);
  void Renumber(std::size_t fromSegment);
  void ShiftChanged(int from, int by);
  const Segment& SegmentOf(int i) const;
  std::string_view TextView(int i, std::string& scratch) const;
  int Scan(const std::string& prefix, int from, int to) const;
  bool Bisect(const std::string& prefix, int start, int& found) const;

  std::vector<Segment> segments_;
  std::vector<std::string> texts_;                // the list's own texts
  std::unordered_map<int, std::string> changed_;  // referenced items given a text of their own
  std::vector<TObject*> objects_;                 // empty until an item carries an object
  int count_ = 0;
  int announced_ = 0;
  bool flushQueued_ = false;
};

}  // namespace platform_internal
