// The list box's view places rows by their numbers: what it answers at the
// edges of rows and of the view, how it keeps the current row in sight, and
// how inserts, removals and moves anywhere in the list leave the selection
// and the rows in sight.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/Testing.h"
#include "platform/TestingListView.h"

namespace {

constexpr int kRows = 1000;

// A view 200 pixels wide, five and a half rows high: the sixth row is cut
// by the bottom edge.
class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Testing::ListViewProbe measure(1, 200, 200);
    h = measure.RowHeight();
    ASSERT_GT(h, 0);
    // The frame takes the difference between the window and its viewport.
    const int frame = 200 - measure.ViewportHeight();
    height = frame + 5 * h + h / 2;
    probe = std::make_unique<Testing::ListViewProbe>(kRows, 200, height);
    ASSERT_EQ(probe->RowsInSight(), 5);
    w = probe->ViewportWidth();
  }

  std::unique_ptr<Testing::ListViewProbe> probe;
  int h = 0, w = 0, height = 0;
};

TEST_F(ListViewTest, RowsAtTheEdgesOfRowsAndOfTheView) {
  probe->ScrollTo(100);
  ASSERT_EQ(probe->TopRow(), 100);
  const struct {
    int x, y, row;
  } cases[] = {
      {0, 0, 100},      {w - 1, 0, 100},   {0, h - 1, 100},       {0, h, 101},
      {-1, 0, -1},      {w, 0, -1},        {0, 5 * h, 105},       {0, 6 * h - 1, 105},
      {0, -1, 99},      {0, -h, 99},       {0, -h - 1, 98},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(probe->RowAt(c.x, c.y), c.row);
  }
  // The last row's edge, and the empty room below it, at the list's end.
  probe->ScrollTo(kRows);
  EXPECT_EQ(probe->TopRow(), kRows - 5);
  EXPECT_EQ(probe->RowAt(0, 5 * h - 1), kRows - 1);
  EXPECT_EQ(probe->RowAt(0, 5 * h), -1);

  // Clicks select the row under the pointer; one in the empty room below
  // the last row selects nothing and leaves the current row.
  probe->Click(w - 1, 5 * h - 1);
  EXPECT_EQ(probe->Selected(), kRows - 1);
  probe->Click(0, 4 * h - 1);
  EXPECT_EQ(probe->Selected(), kRows - 2);
  probe->Click(w / 2, 5 * h + 1);
  EXPECT_EQ(probe->Selected(), -1);
  EXPECT_EQ(probe->Current(), kRows - 2);
}

TEST_F(ListViewTest, KeysKeepTheCurrentRowInSight) {
  probe->Select(10);
  probe->ScrollTo(6);  // row 10 at the bottom of the rows wholly in sight
  // A page is what fits in the view but for its last pixel: five rows and
  // a half make five.
  const struct {
    const char* key;
    int current, top;
  } steps[] = {
      {"Down", 11, 7},       {"Up", 10, 7},        {"Up", 9, 7},         {"Up", 8, 7},
      {"Up", 7, 7},          {"Up", 6, 6},         {"PageDown", 11, 7},  {"PageDown", 16, 12},
      {"PageUp", 11, 11},    {"PageUp", 6, 6},     {"End", kRows - 1, kRows - 5},
      {"PageDown", kRows - 1, kRows - 5},          {"Down", kRows - 1, kRows - 5},
      {"PageUp", kRows - 6, kRows - 6},            {"Home", 0, 0},
      {"PageUp", 0, 0},      {"Up", 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.key) + " to " + std::to_string(s.current));
    probe->PressKey(s.key);
    EXPECT_EQ(probe->Current(), s.current);
    EXPECT_EQ(probe->Selected(), s.current);
    EXPECT_EQ(probe->TopRow(), s.top);
    EXPECT_TRUE(probe->Shows(s.current));
  }
}

// Row 105 selected, row 100 at the top: after each change the same rows
// are in sight and the same row selected (by its text), and the scroll bar
// reaches the new end.
TEST_F(ListViewTest, ChangesInTheMiddleKeepTheSelectionAndTheRowsInSight) {
  const struct {
    const char* change;
    int at, count, to;  // to: a move's destination, -1 for an insert, -2 for a removal
    int selected, top;
    const char* selectedText;
    const char* topText;
  } cases[] = {
      {"insert above the rows in sight", 50, 10, -1, 115, 110, "row 105", "row 100"},
      {"insert at the top row", 100, 3, -1, 108, 100, "row 105", "new 0"},
      {"insert in sight, below the selection", 107, 10, -1, 105, 100, "row 105", "row 100"},
      {"insert below the rows in sight", 300, 10, -1, 105, 100, "row 105", "row 100"},
      {"remove above the rows in sight", 50, 10, -2, 95, 90, "row 105", "row 100"},
      {"remove in sight, above the selection", 101, 3, -2, 102, 100, "row 105", "row 100"},
      {"remove below the rows in sight", 500, 100, -2, 105, 100, "row 105", "row 100"},
      {"remove rows from above the top to below the selection", 95, 20, -2, 95, 95, "row 115", "row 115"},
      {"remove the top row and those after it", 100, 900, -2, 99, 95, "row 99", "row 95"},
      {"move rows from above to below", 10, 20, 600, 85, 100, "row 105", "row 120"},
      {"move the selected row down", 105, 1, 301, 300, 100, "row 105", "row 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    Testing::ListViewProbe list(kRows, 200, height);
    list.Select(105);
    list.ScrollTo(100);
    ASSERT_EQ(list.TopRow(), 100);
    if (c.to == -1) list.Insert(c.at, c.count);
    else if (c.to == -2) list.Remove(c.at, c.count);
    else list.Move(c.at, c.count, c.to);
    EXPECT_EQ(list.Selected(), c.selected);
    EXPECT_EQ(list.Current(), c.selected);
    EXPECT_EQ(list.Text(list.Selected()), c.selectedText);
    EXPECT_EQ(list.TopRow(), c.top);
    EXPECT_EQ(list.Text(list.TopRow()), c.topText);
    EXPECT_EQ(list.ScrollMax(), list.Rows() - list.RowsInSight());
    list.PressKey("End");
    EXPECT_EQ(list.Current(), list.Rows() - 1);
    EXPECT_TRUE(list.Shows(list.Rows() - 1));
  }
}

// A list box's item whose text the list's width cuts shows it whole as
// its tooltip; an item that fits shows none.
TEST(ListBoxToolTipTest, ACutItemShowsItsWholeText) {
  TForm form(nullptr);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  list->SetBounds(8, 8, 150, 200);
  const std::string longText = "A description far too long for the list's width, " + std::string(80, 'x') + " end";
  const std::string markup = "<b>" + std::string(60, 'y') + "</b> & more";
  for (const std::string& s : {std::string("short"), longText, std::string("two\nlines"), markup, std::string()})
    list->Items().Add(s);
  form.SetBounds(0, 0, 400, 300);
  form.Show();
  ASSERT_TRUE(Testing::Activate(form));
  EXPECT_EQ(Testing::ItemToolTip(*list, 0), "");
  EXPECT_EQ(Testing::ItemToolTip(*list, 1), longText);
  EXPECT_EQ(Testing::ItemToolTip(*list, 2), "two\nlines");
  EXPECT_EQ(Testing::ItemToolTip(*list, 3), markup) << "a value's markup is shown as it is";
  EXPECT_EQ(Testing::ItemToolTip(*list, 4), "");
  EXPECT_EQ(Testing::ItemToolTip(*list, 0), "") << "no tooltip left from the item before";
}

}  // namespace
