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
