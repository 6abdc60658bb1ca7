// Rows and list items put in and taken out in the middle: the row store's
// edited results and the list model's edits, against a plain vector.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/internal/ListModel.h"
#include "platform/internal/RowStore.h"

using platform_internal::EditOf;
using platform_internal::ListModel;
using platform_internal::RowCell;
using platform_internal::RowSet;
using platform_internal::RowStore;
using platform_internal::SharedRows;

namespace {

struct Row {
  long long number;
  std::string text;
};

std::shared_ptr<RowSet> RowsOf(const std::vector<Row>& rows) {
  auto set = std::make_shared<RowSet>(2);
  for (const Row& r : rows) {
    set->store.BeginRow(RowStore::IntegerBound() + RowStore::TextBound(r.text.size()));
    set->store.PutInteger(r.number);
    set->store.PutText(r.text.data(), r.text.size());
    set->store.EndRow();
  }
  return set;
}

// Every row through Get and through a column reader from a random row.
void ExpectRows(const RowStore& store, const std::vector<Row>& want, std::mt19937& random) {
  ASSERT_EQ(store.RowCount(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(store.Get(i, 0).integer, want[i].number) << i;
    ASSERT_EQ(store.Get(i, 1).text, want[i].text) << i;
  }
  if (want.empty()) return;
  const std::size_t from = random() % want.size();
  RowStore::ColumnReader reader(store, 1, from);
  for (std::size_t i = from; i < want.size(); ++i) ASSERT_EQ(reader.Next().text, want[i].text) << i;
}

std::string TextOf(int n) {
  std::string s = "row " + std::to_string(n);
  return s + std::string(static_cast<std::size_t>(n % 7), 'x');
}

}  // namespace

// Random insertions and removals, one new result per edit (as a patched
// data set makes them), each read back whole; enough edits that the runs
// are rewritten into one store several times, and earlier results stay
// as they were.
TEST(RowEditTest, EditedResultsHoldTheRowsOfTheEdits) {
  std::mt19937 random(24);
  std::vector<Row> want;
  for (int i = 0; i < 3000; ++i) want.push_back({i, TextOf(i)});
  SharedRows rows = RowsOf(want);
  const SharedRows original = rows;
  const std::vector<Row> originalRows = want;
  int next = 100000;
  bool rewritten = false;
  for (int step = 0; step < 6000; ++step) {
    std::shared_ptr<RowSet> edited = EditOf(rows);
    if (want.empty() || random() % 2 == 0) {
      const std::size_t at = random() % (want.size() + 1);
      const std::size_t count = 1 + random() % 3;
      std::vector<Row> added;
      for (std::size_t k = 0; k < count; ++k) added.push_back({next, TextOf(next)}), ++next;
      SharedRows source = RowsOf(added);
      edited->store.InsertRows(at, std::shared_ptr<const RowStore>(source, &source->store), 0, count);
      want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    } else {
      const std::size_t at = random() % want.size();
      const std::size_t count = std::min<std::size_t>(1 + random() % 3, want.size() - at);
      edited->store.RemoveRows(at, count);
      want.erase(want.begin() + static_cast<std::ptrdiff_t>(at), want.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
    if (edited->store.RunCount() < rows->store.RunCount()) rewritten = true;
    rows = edited;
    if (step % 500 == 0 || step == 5999) {
      ExpectRows(rows->store, want, random);
      // Every number held may be there; one beyond all that were ever
      // written is known to be absent, and a text column rules nothing out.
      for (const Row& r : want) ASSERT_TRUE(rows->store.MayHoldInteger(0, r.number)) << r.number;
      EXPECT_FALSE(rows->store.MayHoldInteger(0, next));
      EXPECT_FALSE(rows->store.MayHoldInteger(0, -1));
      EXPECT_TRUE(rows->store.MayHoldInteger(1, next));
    }
  }
  EXPECT_TRUE(rewritten);
  ExpectRows(original->store, originalRows, random);
}

// The byte order of a column, which type-ahead bisects, survives an
// insertion between its neighbours and is given up by one out of order.
TEST(RowEditTest, ColumnOrderFollowsInsertions) {
  SharedRows rows = RowsOf({{1, "apple"}, {2, "cherry"}, {3, "plum"}});
  ASSERT_TRUE(rows->store.ColumnInByteOrder(1));
  SharedRows between = RowsOf({{4, "banana"}});
  std::shared_ptr<RowSet> edited = EditOf(rows);
  edited->store.InsertRows(1, std::shared_ptr<const RowStore>(between, &between->store), 0, 1);
  EXPECT_TRUE(edited->store.ColumnInByteOrder(1));
  EXPECT_FALSE(edited->store.ColumnInByteOrder(0)) << "integers are never in byte order";
  SharedRows wrong = RowsOf({{5, "zebra"}});
  std::shared_ptr<RowSet> again = EditOf(edited);
  again->store.InsertRows(0, std::shared_ptr<const RowStore>(wrong, &wrong->store), 0, 1);
  EXPECT_FALSE(again->store.ColumnInByteOrder(1));
  again->store.RemoveRows(0, 1);
  EXPECT_FALSE(again->store.ColumnInByteOrder(1)) << "a removal does not prove the order again";
}

namespace {

// The items of the list as texts.
std::vector<std::string> Items(const ListModel& model) {
  std::vector<std::string> items;
  for (int i = 0; i < model.Count(); ++i) items.push_back(model.Text(i));
  return items;
}

}  // namespace

// The list's edits: each announced to the view as the rows that come or
// go, never as a reset; the view's row count follows; an edited data set's
// rows taken as one run again leave every item as it was; type-ahead
// still finds items by bisection afterwards.
TEST(RowEditTest, ListEditsAnnounceTheirRows) {
  std::vector<Row> base;
  for (int i = 0; i < 200; ++i) base.push_back({i, "item " + std::string(1, static_cast<char>('a' + i / 10)) + std::to_string(1000 + i)});
  SharedRows rows = RowsOf(base);
  ListModel model;
  model.AppendCells(RowCell{&rows, 0, 1}, rows->store.RowCount());
  model.Flush();
  int inserted = 0, removed = 0, resets = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
    inserted += last - first + 1;
  });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
    removed += last - first + 1;
  });
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

  std::vector<std::string> want;
  for (const Row& r : base) want.push_back(r.text);
  std::mt19937 random(7);
  SharedRows current = rows;
  int announcedInserts = 0, announcedRemovals = 0;
  for (int step = 0; step < 300; ++step) {
    std::shared_ptr<RowSet> edited = EditOf(current);
    const auto n = static_cast<int>(want.size());
    if (step % 3 != 0 && n > 0) {
      const int at = static_cast<int>(random() % static_cast<unsigned>(n));
      model.RemoveItems(at, 1);
      edited->store.RemoveRows(static_cast<std::size_t>(at), 1);
      want.erase(want.begin() + at);
      ++announcedRemovals;
    } else {
      // A new row, put where its text sorts.
      const std::string text = "item " + std::string(1, static_cast<char>('a' + random() % 20)) + std::to_string(5000 + step);
      const auto at = static_cast<int>(std::lower_bound(want.begin(), want.end(), text) - want.begin());
      SharedRows added = RowsOf({{step, text}});
      edited->store.InsertRows(static_cast<std::size_t>(at), std::shared_ptr<const RowStore>(added, &added->store), 0, 1);
      SharedRows step_rows = edited;
      model.InsertCells(at, RowCell{&step_rows, static_cast<std::size_t>(at), 1}, 1);
      want.insert(want.begin() + at, text);
      ++announcedInserts;
    }
    current = edited;
    ASSERT_EQ(model.rowCount(QModelIndex()), static_cast<int>(want.size()));
    if (step % 25 == 0) {
      ASSERT_TRUE(model.FollowRows(RowCell{&current, 0, 1}));
      ASSERT_EQ(Items(model), want) << step;
    }
  }
  EXPECT_EQ(Items(model), want);
  EXPECT_EQ(inserted, announcedInserts);
  EXPECT_EQ(removed, announcedRemovals);
  EXPECT_EQ(resets, 0);
  ASSERT_TRUE(model.FollowRows(RowCell{&current, 0, 1}));
  const int found = model.Find("item K", 0);
  ASSERT_GE(found, 0);
  EXPECT_EQ(want[static_cast<std::size_t>(found)].substr(0, 6), "item k");
  EXPECT_TRUE(found == 0 || want[static_cast<std::size_t>(found - 1)].substr(0, 6) != "item k");
  // Of another column, or of other rows than the list holds: refused.
  EXPECT_FALSE(model.FollowRows(RowCell{&current, 0, 0}));
  EXPECT_FALSE(model.FollowRows(RowCell{&rows, 0, 1}));
}

// A list's own texts and objects move with the edits.
TEST(RowEditTest, OwnTextsAndObjectsMoveWithEdits) {
  ListModel model;
  TObject* const marker = reinterpret_cast<TObject*>(&model);
  model.Append("one", nullptr);
  model.Append("three", marker);
  model.InsertText(1, "two");
  model.InsertText(0, "zero");
  model.SetText(3, "THREE");
  EXPECT_EQ(Items(model), (std::vector<std::string>{"zero", "one", "two", "THREE"}));
  EXPECT_EQ(model.Object(3), marker);
  model.RemoveItems(0, 2);
  EXPECT_EQ(Items(model), (std::vector<std::string>{"two", "THREE"}));
  EXPECT_EQ(model.Object(1), marker);
  EXPECT_EQ(model.Object(0), nullptr);
}
