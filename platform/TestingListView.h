#pragma once
// Test support for the list box's view: a view over rows of its own that
// can be inserted, removed and moved anywhere (the list box's items only
// grow at the end or are cleared), and the tooltip of a list box's item.

#include <memory>
#include <string>

#include "ListBox.h"
#include "Testing.h"

namespace Testing {

// The list box's view in a window of its own, width by height screen
// pixels, over rows named "row 0", "row 1", ...; shown on construction.
class ListViewProbe {
 public:
  ListViewProbe(int rows, int width, int height);
  ~ListViewProbe();
  ListViewProbe(const ListViewProbe&) = delete;
  ListViewProbe& operator=(const ListViewProbe&) = delete;

  // Rows named "new 0", "new 1", ... inserted before row `at`.
  void Insert(int at, int count);
  void Remove(int at, int count);
  // Moves `count` rows from `from` on to before row `to` (as the model
  // counts before the move).
  void Move(int from, int count, int to);

  // Makes `row` the current and selected row, scrolled into sight, as the
  // list box's SetItemIndex does.
  void Select(int row);
  int Selected() const;  // -1: none
  int Current() const;   // -1: none
  // Scrolls so that `row` is the first row shown (or as near as the list's
  // end allows).
  void ScrollTo(int row);
  int TopRow() const;
  int RowsInSight() const;
  int RowHeight() const;
  int ViewportWidth() const;
  int ViewportHeight() const;
  // The last first row the scroll bar reaches.
  int ScrollMax() const;
  bool Shows(int row) const;  // wholly in sight
  int Rows() const;
  std::string Text(int row) const;
  // The row at a point of the viewport, -1 for none.
  int RowAt(int x, int y) const;
  // A mouse click at a point of the viewport.
  void Click(int x, int y);
  // Up, Down, PageUp, PageDown, Home or End, with the view focused.
  void PressKey(const std::string& key);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The tooltip the list box shows while the mouse rests on item `index`
// (scrolled into sight first), as plain text; empty when it shows none.
std::string ItemToolTip(TListBox& list, int index);

}  // namespace Testing
