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
