// What a query sees of changes: an open query never blocks another
// connection, a read shared between connections is never stale, and a
// watched query hears of another connection's change. Both engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Testing.h"
#include "platform/db/Query.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

TEST_P(DbTest, AnOpenQueryDoesNotKeepAnotherConnectionFromWriting) {
  Connection list("TEST");
  Connection other("TEST2");
  other.database.Open();
  TQuery& q = list.Sql(kList);
  q.Open();
  q.First();
  q.Next();
  // With the list open on one connection, the other writes at once (a
  // held lock would make this wait out the busy timeout and then fail).
  other.Sql("insert into Table1 values (40, 'NEW', 'Axles')").ExecSQL();
  other.Sql("delete from Table1 where SEQNUM = 3").ExecSQL();
  EXPECT_EQ(other.query.RowsAffected(), 1);
  // The open list keeps what it read until it is opened again.
  EXPECT_EQ(q.RecordCount(), 6);
  EXPECT_EQ(q.Fields(2).AsString(), "Cables");
  q.Close();
  q.Open();
  EXPECT_EQ(q.Fields(2).AsString(), "Axles");
  EXPECT_EQ(q.RecordCount(), 6);
}

// The rows of a query as a fresh read gives them: the text differs from
// every list query of the tests, so no kept read is taken.
std::vector<std::vector<std::string>> FreshList(TestDatabase& db) {
  return db.Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by DESCRIPTION, SEQNUM");
}

// Two windows' connections share one read while nothing changes; every
// change, by either of them or by another connection, is seen at the next
// open of each.
TEST_P(DbTest, AReusedReadIsNeverStale) {
  Connection a("TEST"), b("TEST2"), other("TEST3");
  TQuery& listA = a.Sql(kList);
  TQuery listB(nullptr);
  listB.SetDatabaseName("TEST2");
  listB.SQL().Add(kList);
  auto reopenBoth = [&] {
    listA.Close();
    listA.Open();
    listB.Close();
    listB.Open();
  };
  struct Change {
    const char* what;
    Connection* by;
    const char* sql;
  };
  const std::vector<Change> changes = {
      {"another connection inserts", &other, "insert into Table1 values (40, 'NEW', 'Axles')"},
      {"another connection updates in place", &other, "update Table1 set CODE = 'X' where SEQNUM = 40"},
      {"the first connection updates", &a, "update Table1 set DESCRIPTION = 'Zebras' where SEQNUM = 40"},
      {"the second connection deletes", &b, "delete from Table1 where SEQNUM = 3"},
      {"another connection empties the table", &other, "delete from Table1"},
      {"another connection inserts again", &other, "insert into Table1 values (1, 'A', 'Anvils')"},
  };
  reopenBoth();
  ASSERT_EQ(AllRows(listA), kSampleByDescription);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // A query of its own on the changing connection, so that the lists stay open.
    TQuery write(nullptr);
    write.SetDatabaseName(change.by->database.DatabaseName());
    write.SQL().Add(change.sql);
    write.ExecSQL();
    reopenBoth();
    const auto fresh = FreshList(*db_);
    EXPECT_EQ(AllRows(listA), fresh);
    EXPECT_EQ(AllRows(listB), fresh);
    // And again with nothing changed: the same rows.
    reopenBoth();
    EXPECT_EQ(AllRows(listB), fresh);
  }
}

// A read again after changes keeps one copy of the rows that did not
// change: after a few changes it holds little of its own, and it lists
// exactly what a fresh read lists, whatever the change.
TEST_P(DbTest, AReadAgainKeepsOneCopyOfTheRowsThatDidNotChange) {
  // Rows enough for several index steps of the store: "Row 100" to "Row 30099".
  db_->Exec("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 30099) "
            "INSERT INTO Table1 SELECT i, 'C' || i, 'Row ' || i FROM n");
  Connection a("TEST");
  TQuery& list = a.Sql(kList);
  list.Open();
  const std::size_t whole = Testing::RowStoreBytes(list);
  struct Change {
    const char* what;
    const char* sql;
    bool few;  // rows of its own: only the changed ones
  };
  const std::vector<Change> changes = {
      {"a row inserted before all", "insert into Table1 values (40001, 'A', 'Aardvarks')", true},
      {"a row inserted amid the rows", "insert into Table1 values (40002, 'B', 'Row 20000x')", true},
      {"a row inserted after all", "insert into Table1 values (40003, 'Z', 'Zebras')", true},
      {"the first row deleted", "delete from Table1 where SEQNUM = 40001", true},
      {"a row amid the rows deleted", "delete from Table1 where SEQNUM = 20000", true},
      {"the last row deleted", "delete from Table1 where SEQNUM = 40003", true},
      {"a row moved by its new description", "update Table1 set DESCRIPTION = 'Row 29x' where SEQNUM = 15000", true},
      {"a row changed in place", "update Table1 set CODE = 'NEW' where SEQNUM = 25000", true},
      {"rows deleted here and there", "delete from Table1 where SEQNUM in (300, 7000, 7001, 12345, 30099)", true},
      {"a long run of rows deleted", "delete from Table1 where DESCRIPTION between 'Row 2' and 'Row 3'", false},
      {"every row changed", "update Table1 set CODE = CODE || 'x'", false},
      {"the table emptied", "delete from Table1", false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    db_->Exec(change.sql);
    list.Close();
    list.Open();
    EXPECT_EQ(AllRows(list), FreshList(*db_));
    if (change.few) {
      EXPECT_LT(Testing::RowStoreBytes(list), whole / 4);
    }
  }
}

// A change of the table's schema by the reading connection itself is seen
// too (it changes no row, so no count of changed rows tells it).
TEST_P(DbTest, AReusedReadFollowsTheConnectionsOwnSchemaChanges) {
  Connection a("TEST");
  TQuery list(nullptr);
  list.SetDatabaseName("TEST");
  list.SQL().Add(kList);
  list.Open();
  ASSERT_EQ(list.FieldCount(), 3);
  a.Sql("alter table Table1 add column EXTRA int").ExecSQL();
  list.Close();
  list.Open();
  EXPECT_EQ(list.FieldCount(), 4);
  a.Sql("drop table Table1").ExecSQL();
  list.Close();
  EXPECT_THROW(list.Open(), EDatabaseError);
  EXPECT_FALSE(list.Active());
}

// A watched query hears of another connection's change, however it read
// its rows (the engine's own reader, or Qt SQL for a statement with a
// parameter), keeps the rows it read, and hears that they are current when
// it has read them again. A change call always means a change since the
// last read; the current call comes after the read.
TEST_P(DbTest, AWatchedQueryHearsOfAnotherConnectionsChange) {
  for (const bool withParameter : {false, true}) {
    SCOPED_TRACE(withParameter ? "read through Qt SQL" : "read by the engine's own reader");
    Connection watcher("TEST"), other("TEST2");
    TQuery& list = watcher.Sql(withParameter ? "select * from Table1 where SEQNUM > :low order by Description" : kList);
    std::vector<bool> calls;  // TablesChanged at each call of either handler
    list.OnTablesChanged = [&](TObject* sender) {
      EXPECT_EQ(sender, &list);
      EXPECT_TRUE(list.TablesChanged());
      calls.push_back(list.TablesChanged());
    };
    int currentCalls = 0;
    list.OnTablesCurrent = [&](TObject* sender) {
      EXPECT_EQ(sender, &list);
      ++currentCalls;
      calls.push_back(list.TablesChanged());
    };
    if (withParameter) {
      list.Prepare();
      list.Params(0).SetAsInteger(0);
    }
    list.Open();
    EXPECT_FALSE(list.TablesChanged());
    other.Sql("insert into Table1 values (40, 'NEW', 'Axles')").ExecSQL();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !calls.empty(); }));
    EXPECT_TRUE(calls[0]);
    EXPECT_EQ(currentCalls, 0);
    EXPECT_EQ(AllRows(list).size(), 6u);
    list.Close();
    list.Open();
    EXPECT_FALSE(list.TablesChanged());
    EXPECT_TRUE(Testing::WaitUntil([&] { return !calls.back(); }));
    EXPECT_EQ(currentCalls, 1);
    EXPECT_EQ(AllRows(list).size(), 7u);
    list.OnTablesChanged = {};
    list.OnTablesCurrent = {};
    other.Sql("delete from Table1 where SEQNUM = 40").ExecSQL();
  }
}

}  // namespace
}  // namespace db_test
