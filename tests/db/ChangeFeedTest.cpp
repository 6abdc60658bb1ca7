// Which list queries the change feed serves (the rest are read whole), and
// the keyed read that it makes of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/db/internal/ChangeFeed.h"
#include "platform/db/internal/KeyIndex.h"

using platform_internal::FeedKeys;
using platform_internal::FeedQuery;
using platform_internal::KeyedRead;
using platform_internal::ParseFeedQuery;

TEST(ChangeFeedTest, ServesOneTableOrderedByOneColumn) {
  struct Case {
    const char* sql;
    bool served;
    const char* table;
    const char* order;
  };
  const Case cases[] = {
      {"select * from Table1 order by Description", true, "Table1", "Description"},
      {"SELECT SEQNUM, CODE FROM \"My Table\"\nWHERE CODE <> 'X'\nORDER BY \"Long \"\"Name\"\"\" ASC;", true,
       "\"My Table\"", "Long \"Name\""},
      {"select * from Table1", false, "", ""},                                   // no order: any order
      {"select * from Table1 order by Description desc", false, "", ""},
      {"select * from Table1 order by Description, SEQNUM", true, "Table1", "Description"},  // served by key
      {"select * from T order by \"A, B\" asc, NO ASC , LINE", true, "T", "A, B"},
      {"select * from Table1 order by Description, SEQNUM desc", false, "", ""},
      {"select * from Table1 order by Description desc, SEQNUM", false, "", ""},
      {"select * from Table1 order by Description, lower(CODE)", false, "", ""},
      {"select * from Table1 order by Description,", false, "", ""},
      {"select * from Table1 a join Table2 b on a.x = b.x order by a.y", false, "", ""},
      {"select * from Table1, Table2 order by y", false, "", ""},
      {"select upper(CODE) as c, SEQNUM from Table1 order by c", false, "", ""},
      {"select distinct CODE from Table1 order by CODE", false, "", ""},
      {"select * from Table1 where SEQNUM in (select x from T) order by CODE", false, "", ""},
      {"select * from Table1 order by lower(CODE)", false, "", ""},
      {"select * from Table1 order by CODE limit 10", false, "", ""},
  };
  for (const Case& c : cases) {
    const FeedQuery q = ParseFeedQuery(c.sql);
    EXPECT_EQ(q.served, c.served) << c.sql;
    if (!c.served) {
      EXPECT_FALSE(q.why.empty()) << c.sql;
      continue;
    }
    EXPECT_EQ(q.table, c.table) << c.sql;
    EXPECT_EQ(q.orderColumn, c.order) << c.sql;
  }
}

// An order of more columns is patched when they are the key's, in the
// key's order: the patch breaks ties by the key.
TEST(ChangeFeedTest, AnOrderOfMoreColumnsIsServedWhenTheyAreTheKey) {
  struct Case {
    const char* order;
    std::vector<std::string> key;
    bool served;
    std::vector<std::string> thenBy;
  };
  const Case cases[] = {
      {"Description", {"SEQNUM"}, true, {}},
      {"Description, SEQNUM", {"SEQNUM"}, true, {"SEQNUM"}},
      {"Description asc, seqnum ASC", {"SEQNUM"}, true, {"seqnum"}},  // names as the list's fields, any case
      {"SEQNUM", {"SEQNUM"}, true, {}},                                 // the key alone
      {"NO, LINE", {"NO", "LINE"}, true, {"LINE"}},
      {"TITLE, NO, \"LINE\"", {"NO", "LINE"}, true, {"NO", "LINE"}},
      {"Description, CODE", {"SEQNUM"}, false, {}},  // a second column that is not the key
      {"TITLE, LINE, NO", {"NO", "LINE"}, false, {}},  // the key's columns in another order
      {"LINE, NO", {"NO", "LINE"}, false, {}},
      {"TITLE, NO", {"NO", "LINE"}, false, {}},  // a part of the key
      {"NO, TITLE", {"NO"}, false, {}},
      {"TITLE, NO, LINE, X", {"NO", "LINE"}, false, {}},
      {"TITLE, SEQNUM, SEQNUM", {"SEQNUM"}, false, {}},
  };
  for (const Case& c : cases) {
    const std::string sql = std::string("select * from T order by ") + c.order;
    const FeedQuery q = ParseFeedQuery(sql);
    ASSERT_TRUE(q.served) << sql << ": " << q.why;
    const std::string why = platform_internal::FeedOrderRefusal(q, c.key);
    EXPECT_EQ(why.empty(), c.served) << sql << ": " << why;
    if (c.served) {
      EXPECT_EQ(q.thenBy, c.thenBy) << sql;
    }
  }
}

TEST(ChangeFeedTest, TheKeyedReadIsTheListQueryWithAConditionOnTheKey) {
  FeedKeys keys;
  keys.keys = {{{"5"}, {"5"}}, {{"it's"}, {"'it''s'"}}};
  EXPECT_EQ(KeyedRead("select * from Table1 order by Description;\n", {"SEQNUM"}, keys),
            "SELECT * FROM (select * from Table1 order by Description) vornik_changed WHERE \"SEQNUM\" IN (5, 'it''s')");
  FeedKeys pairs;
  pairs.keys = {{{"1", "2"}, {"1", "'2'"}}, {{"3", "4"}, {"3", "'4'"}}};
  EXPECT_EQ(KeyedRead("select * from T order by x", {"NO", "LI\"NE"}, pairs),
            "SELECT * FROM (select * from T order by x) vornik_changed WHERE (\"NO\" = 1 AND \"LI\"\"NE\" = '2') OR "
            "(\"NO\" = 3 AND \"LI\"\"NE\" = '4')");
}

namespace {

using platform_internal::RowSet;
using platform_internal::RowStore;
using platform_internal::SharedRows;

// A row of the table below: a key of two columns (the first an integer
// or a text, and shared by several rows), and the column the list is
// ordered by.
struct ModelRow {
  std::string kind;  // "i" or "t": how the first key column is stored
  std::string first;
  std::string second;
  std::string order;
};

void PutText(RowStore& store, const std::string& text) { store.PutText(text.data(), text.size()); }

std::shared_ptr<RowSet> RowsOf(const std::vector<ModelRow>& rows) {
  auto set = std::make_shared<RowSet>(3);
  set->columnNames = {"K1", "K2", "ORD"};
  for (const ModelRow& r : rows) {
    set->store.BeginRow(3 * RowStore::TextBound(16));
    if (r.kind == "i") set->store.PutInteger(std::stoll(r.first));
    else PutText(set->store, r.first);
    PutText(set->store, r.second);
    PutText(set->store, r.order);
    set->store.EndRow();
  }
  return set;
}

std::vector<std::string> Listed(const RowStore& store) {
  std::vector<std::string> out;
  std::string a, b, c;
  for (std::size_t r = 0; r < store.RowCount(); ++r)
    out.push_back(std::string(platform_internal::CellText(store.Get(r, 0), a)) + "/" +
                  std::string(platform_internal::CellText(store.Get(r, 1), b)) + "/" +
                  std::string(platform_internal::CellText(store.Get(r, 2), c)));
  return out;
}

}  // namespace

// Patches of inserted, changed and deleted rows, one batch after another on
// the same rows (so that what a patch keeps for the next one is used), give
// the rows a full read gives: the rows sorted by the order column, the key
// breaking ties. First key values repeat, and a text key that reads as a
// number sits next to integer ones. A third round patches fresh rows each
// time (no index: rows found by the likely row, right or wrong, or row by
// row).
TEST(ChangeFeedTest, PatchesGiveTheRowsOfAFullRead) {
  for (const int round : {0, 1, 2}) {
    const bool mixed = round == 1, fresh = round == 2;
    SCOPED_TRACE(fresh ? "fresh rows, a likely row" : mixed ? "integer and text keys" : "integer keys");
    std::mt19937 random(24);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto orderText = [&] { return std::string(1, static_cast<char>('a' + pick(6))) + std::to_string(pick(10)); };
    std::map<std::pair<std::string, std::string>, ModelRow> table;  // by key
    auto sorted = [&] {
      std::vector<ModelRow> rows;
      for (const auto& [key, row] : table) rows.push_back(row);
      std::sort(rows.begin(), rows.end(), [](const ModelRow& a, const ModelRow& b) {
        if (a.order != b.order) return a.order < b.order;
        // Integers before texts, integers by value, texts by bytes.
        if (a.kind != b.kind) return a.kind == "i";
        if (a.first != b.first) return a.kind == "i" ? std::stoll(a.first) < std::stoll(b.first) : a.first < b.first;
        return a.second < b.second;
      });
      return rows;
    };
    auto newKey = [&] {
      ModelRow row;
      row.kind = mixed && pick(4) == 0 ? "t" : "i";
      row.first = row.kind == "i" ? std::to_string(pick(40) - 5) : (pick(2) ? std::to_string(pick(40)) : "x" + std::to_string(pick(9)));
      row.second = std::to_string(pick(3));
      row.order = orderText();
      return row;
    };
    for (int i = 0; i < 60; ++i) {
      ModelRow row = newKey();
      table[{row.first, row.second}] = row;
    }
    SharedRows rows = RowsOf(sorted());
    for (int batch = 0; batch < 120; ++batch) {
      if (fresh) rows = RowsOf(sorted());
      FeedKeys keys;
      std::vector<ModelRow> freshRows;
      std::set<std::pair<std::string, std::string>> touched;
      for (int n = 1 + pick(4); n > 0; --n) {
        std::pair<std::string, std::string> key;
        const int what = pick(3);
        if (what == 0 || table.empty()) {  // a new row, or one written again
          ModelRow row = newKey();
          key = {row.first, row.second};
          if (touched.count(key)) continue;
          table[key] = row;
        } else {
          auto it = std::next(table.begin(), pick(static_cast<int>(table.size())));
          key = it->first;
          if (touched.count(key)) continue;
          if (what == 1) it->second.order = orderText();
          else table.erase(it);
        }
        touched.insert(key);
        keys.keys.push_back({{key.first, key.second}, {"'" + key.first + "'", "'" + key.second + "'"}});
        if (auto it = table.find(key); it != table.end()) freshRows.push_back(it->second);
      }
      SharedRows changed = RowsOf(freshRows);
      const std::size_t before = rows->store.RowCount();
      // The first key's row half the time, else any row or none.
      long long likely = static_cast<long long>(random() % (before + 2)) - 1;
      for (std::size_t r = 0; fresh && !keys.keys.empty() && pick(2) && r < before; ++r)
        if (platform_internal::HoldsKey(rows->store, r, {0, 1}, keys.keys[0])) likely = static_cast<long long>(r);
      long long count = static_cast<long long>(before);
      std::string why;
      ASSERT_TRUE(platform_internal::PatchRows(
          rows, changed, keys, {0, 1}, 2, true,
          [&](const platform_internal::RowEdit& edit) {
            count += edit.kind == platform_internal::RowEdit::Inserted ? 1 : -1;
            EXPECT_EQ(rows->store.RowCount(), static_cast<std::size_t>(count));
          },
          why, likely))
          << why;
      ASSERT_EQ(Listed(rows->store), Listed(RowsOf(sorted())->store)) << "batch " << batch;
    }
  }
}

namespace {

// A result of one integer key column.
SharedRows KeysOf(const std::vector<long long>& keys) {
  auto set = std::make_shared<RowSet>(1);
  for (long long k : keys) {
    set->store.BeginRow(RowStore::IntegerBound());
    set->store.PutInteger(k);
    set->store.EndRow();
  }
  return set;
}

FeedKeys::Key KeyOf(long long k) { return {{std::to_string(k)}, {std::to_string(k)}}; }

}  // namespace

// The key index through rows taken out and put in anywhere, as a patch
// tells it, against the rows themselves: every key looked up is found at
// its row now (before and after its edits are folded in; in a result
// large enough that the fold's table of offsets covers several numbers a
// range), and a key taken out is no longer found.
TEST(ChangeFeedTest, TheKeyIndexFollowsRowsTakenOutAndPutIn) {
  std::mt19937 random(2424);
  std::vector<long long> list;
  for (long long k = 0; k < 150000; ++k) list.push_back(k * 3);
  std::shuffle(list.begin(), list.end(), random);
  SharedRows rows = KeysOf(list);
  std::shared_ptr<platform_internal::KeyIndex> index = platform_internal::KeyIndex::Build(rows->store, 0);
  ASSERT_EQ(index->Size(), list.size());
  const std::vector<int> keyColumns{0};
  long long next = 1;  // keys put in are not multiples of 3
  int folds = 0;
  for (int step = 0; step < 1500; ++step) {
    std::shared_ptr<RowSet> edited = platform_internal::EditOf(rows);
    if (random() % 2 == 0) {
      const std::size_t at = random() % list.size();
      const long long key = list[at];
      const auto found = index->Find(keyColumns, KeyOf(key));
      ASSERT_EQ(found.row, static_cast<long long>(at)) << "step " << step;
      edited->store.RemoveRows(at, 1);
      index->Removed(found, edited->store);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
      rows = edited;
      ASSERT_EQ(index->Find(keyColumns, KeyOf(key)).row, -1);
    } else {
      const std::size_t at = random() % (list.size() + 1);
      const long long key = next;
      next += 3;
      SharedRows source = KeysOf({key});
      edited->store.InsertRows(at, std::shared_ptr<const RowStore>(source, &source->store), 0, 1);
      index->Inserted(at, edited->store);
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), key);
      rows = edited;
    }
    ASSERT_EQ(index->Size(), list.size());
    const std::size_t kept = index->EditsKept();
    index->FoldIfDue();
    if (index->EditsKept() < kept) ++folds;
    for (int look = 0; look < 3; ++look) {
      const std::size_t at = random() % list.size();
      ASSERT_EQ(index->Find(keyColumns, KeyOf(list[at])).row, static_cast<long long>(at)) << "step " << step;
    }
  }
  EXPECT_GE(folds, 5);
  // Every row, once all is folded in.
  index->Fold();
  EXPECT_EQ(index->EditsKept(), 0U);
  for (std::size_t at = 0; at < list.size(); at += 7)
    ASSERT_EQ(index->Find(keyColumns, KeyOf(list[at])).row, static_cast<long long>(at));
}
