// The database components against real databases: every case runs on
// SQLite and on the throwaway PostgreSQL server, except where it is about
// one engine only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include <thread>

#include "platform/Exceptions.h"
#include "platform/Application.h"
#include "platform/ApplicationInfo.h"
#include "platform/db/internal/postgresql/PostgreSQL.h"
#include "platform/SysUtils.h"
#include "platform/Testing.h"
#include "platform/db/Alias.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/db/TestDatabases.h"

using vornik_test::Engine;
using vornik_test::TestDatabase;

namespace {

const char* const kList = "select * from Table1 order by Description";

// The sample rows in list order (by description).
const std::vector<std::vector<std::string>> kSampleByDescription = {
    {"3", "BOL-03", "Bolts"},   {"6", "CAB-06", "Cables"},  {"2", "GAD-02", "Gadgets"},
    {"4", "NUT-04", "Nuts"},    {"5", "SPR-05", "Springs"}, {"1", "WID-01", "Widgets"},
};

// A connection and a query on it, as a form holds them.
struct Connection {
  explicit Connection(const std::string& databaseName, const std::string& alias = "TEST_DB")
      : database(nullptr), query(nullptr) {
    database.SetAliasName(alias);
    database.SetDatabaseName(databaseName);
    database.SetLoginPrompt(false);
    query.SetName("Query1");
    query.SetDatabaseName(databaseName);
  }
  TQuery& Sql(const std::string& text) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(text);
    return query;
  }
  TDatabase database;
  TQuery query;
};

std::vector<std::string> CurrentRow(const TDataSet& ds) {
  std::vector<std::string> row;
  for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Fields(i).AsString());
  return row;
}

class DbTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    db_ = TestDatabase::Create(GetParam());
    if (!db_) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  bool IsSqlite() const { return GetParam() == Engine::SQLite; }
  std::unique_ptr<TestDatabase> db_;
};

TEST_P(DbTest, OpensAndWalksTheListInOrderWithFieldsByPosition) {
  Connection c("TEST");
  TQuery& q = c.Sql(kList);
  q.Open();
  ASSERT_TRUE(q.Active());
  ASSERT_EQ(q.FieldCount(), 3);
  EXPECT_EQ(q.RecordCount(), 6);
  // Dynamic fields take the result's column names, whatever their case.
  EXPECT_EQ(UpperCase(q.Fields(0).FieldName()), "SEQNUM");
  EXPECT_EQ(UpperCase(q.Fields(2).FieldName()), "DESCRIPTION");
  EXPECT_THROW(q.Fields(3), EListError);
  EXPECT_THROW(q.Fields(-1), EListError);

  std::vector<std::vector<std::string>> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(CurrentRow(q));
  EXPECT_EQ(rows, kSampleByDescription);
  // Past the end the last row stays current.
  EXPECT_EQ(q.Fields(2).AsString(), "Widgets");
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);

  q.Close();
  EXPECT_FALSE(q.Active());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldCount(), 0);
}

TEST_P(DbTest, MoveByStopsAtTheFirstAndTheLastRow) {
  Connection c("TEST");
  TQuery& q = c.Sql(kList);
  q.Open();
  q.First();
  EXPECT_EQ(q.MoveBy(2), 2);
  EXPECT_EQ(q.Fields(2).AsString(), "Gadgets");
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.MoveBy(3), 3);  // exactly onto the last row: not yet at the end
  EXPECT_EQ(q.Fields(2).AsString(), "Widgets");
  EXPECT_FALSE(q.Eof());
  q.First();
  EXPECT_EQ(q.MoveBy(999999), 5);
  EXPECT_EQ(q.Fields(2).AsString(), "Widgets");
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.MoveBy(-999999), -5);
  EXPECT_EQ(q.Fields(2).AsString(), "Bolts");
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(q.MoveBy(-1), 0);
  EXPECT_EQ(q.RecNo(), 0);
}

TEST_P(DbTest, AnEmptyResultIsAtTheEndAndReadsEmpty) {
  db_->Exec("delete from Table1");
  Connection c("TEST");
  TQuery& q = c.Sql(kList);
  q.Open();
  q.First();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.MoveBy(5), 0);
  EXPECT_EQ(q.RecNo(), -1);
  ASSERT_EQ(q.FieldCount(), 3);
  EXPECT_EQ(q.Fields(2).AsString(), "");
  EXPECT_TRUE(q.Fields(2).IsNull());
}

TEST_P(DbTest, MissingValuesReadAsEmptyTextAndNegativeIntegersInDecimal) {
  db_->Exec("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (-2147483648, NULL, 'Anvils')");
  Connection c("TEST");
  TQuery& q = c.Sql(kList);
  q.Open();
  q.First();
  EXPECT_EQ(CurrentRow(q), (std::vector<std::string>{"-2147483648", "", "Anvils"}));
  EXPECT_TRUE(q.Fields(1).IsNull());
  EXPECT_FALSE(q.Fields(0).IsNull());
  EXPECT_EQ(q.Fields(0).AsInteger(), -2147483647 - 1);
  EXPECT_EQ(q.Fields(1).AsInteger(), 0);
  q.Next();
  EXPECT_THROW(q.Fields(1).AsInteger(), EConvertError);  // "BOL-03"
}

TEST_P(DbTest, TextKeepsItsCharactersBothWays) {
  const std::string text = "Größe \xE2\x82\xAC \xF0\x9F\x94\xA9 'x' \"y\"";  // umlauts, euro, emoji
  Connection c("TEST");
  c.Sql("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (10, 'U', :D)").Prepare();
  c.query.Params(0).SetAsString(text);
  c.query.ExecSQL();
  TQuery& q = c.Sql("select DESCRIPTION from Table1 where SEQNUM = 10");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), text);
}

TEST_P(DbTest, ABackslashIsAnOrdinaryCharacterWhateverTheServerSays) {
  // Quoting doubles apostrophes only; a server that treats a backslash as an
  // escape would let a typed \' end the quoted text early.
  if (!IsSqlite())
    db_->Exec("DO $$ BEGIN EXECUTE 'ALTER DATABASE ' || quote_ident(current_database()) || "
              "' SET standard_conforming_strings = off'; END $$");
  Connection c("TEST");
  c.Sql("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (11, 'B', 'ends in \\')").ExecSQL();
  c.Sql("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (12, 'B', 'a\\'' or ''1''=''1')")
      .ExecSQL();
  TQuery& q = c.Sql("select DESCRIPTION from Table1 where SEQNUM in (11, 12) order by SEQNUM");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "ends in \\");
  q.Next();
  EXPECT_EQ(q.Fields(0).AsString(), "a\\' or '1'='1");
}

TEST_P(DbTest, RowsLargerThanAStoreBlockKeepTheirValues) {
  const char* sql = IsSqlite()
      ? "select 1 as A, printf('%.*c', 3000000, 'x') as B union all select 2, 'short' "
        "union all select 3, printf('%.*c', 1048570, 'y') order by 1"
      : "select 1 as A, repeat('x', 3000000) as B union all select 2, 'short' "
        "union all select 3, repeat('y', 1048570) order by 1";
  Connection c("TEST");
  TQuery& q = c.Sql(sql);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.Fields(1).AsString(), std::string(3000000, 'x'));
  q.Next();
  EXPECT_EQ(q.Fields(1).AsString(), "short");
  q.Next();
  EXPECT_EQ(q.Fields(1).AsString(), std::string(1048570, 'y'));
  EXPECT_EQ(q.Fields(0).AsString(), "3");
}

TEST_P(DbTest, PersistentFieldsBindByNameAndKeepTheirOwnOrder) {
  TComponent form(nullptr);
  TDatabase database(&form);
  database.SetAliasName("TEST_DB");
  database.SetDatabaseName("TEST");
  auto* q = new TQuery(&form);
  q->SetName("FillListBox");
  q->SetDatabaseName("test");  // database names ignore ASCII case
  q->SQL().Add(kList);
  // Their component order is the order of Fields, not the column order;
  // the names ignore case, as PostgreSQL reports them in lower case.
  auto* description = new TStringField(&form);
  description->SetFieldName("Description");
  description->SetSize(50);
  auto* seqnum = new TIntegerField(&form);
  seqnum->SetFieldName("SEQNUM");
  // Attached in the other order: the component order still decides.
  seqnum->SetDataSet(q);
  description->SetDataSet(q);
  q->Open();
  ASSERT_EQ(q->FieldCount(), 2);
  EXPECT_EQ(&q->Fields(0), description);
  EXPECT_EQ(q->Fields(0).AsString(), "Bolts");
  EXPECT_EQ(q->Fields(1).AsString(), "3");
  EXPECT_EQ(q->FindField("seqnum"), seqnum);
  EXPECT_EQ(description->Size(), 50);
  q->Close();

  // A field whose column the result lacks: the open fails, naming it.
  auto* missing = new TStringField(&form);
  missing->SetName("FillListBoxNOTE");
  missing->SetFieldName("NOTE");
  missing->SetDataSet(q);
  try {
    q->Open();
    FAIL() << "opened without the column NOTE";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("FillListBoxNOTE"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NOTE"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(q->Active());
  delete missing;  // leaves the data set's fields
  q->Open();
  EXPECT_EQ(q->FieldCount(), 2);
  delete description;
  EXPECT_EQ(q->FieldCount(), 1);
  EXPECT_EQ(q->Fields(0).AsString(), "3");
}

TEST_P(DbTest, AfterOpenRunsAfterEveryOpenAndItsErrorsLeaveOpen) {
  Connection c("TEST");
  TQuery& q = c.Sql(kList);
  std::vector<std::string> seen;
  q.AfterOpen = [&](TObject* sender) {
    ASSERT_EQ(sender, &q);
    ASSERT_TRUE(q.Active());
    seen.push_back(q.Fields(2).AsString());
  };
  q.Open();
  q.Open();  // already open: no second open
  q.Close();
  q.SetActive(true);
  EXPECT_EQ(seen, (std::vector<std::string>{"Bolts", "Bolts"}));

  q.Close();
  q.AfterOpen = [](TObject*) { throw EConvertError("from the handler"); };
  EXPECT_THROW(q.Open(), EConvertError);
}

TEST_P(DbTest, PreparedParametersBindByPositionOutsideQuotedText) {
  Connection c("TEST");
  TQuery& q = c.Sql(
      "insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (:Data1, ':NotA', :Data2 || ' at 10:30 \":x\"')");
  q.Prepare();
  ASSERT_EQ(q.ParamCount(), 2);
  EXPECT_EQ(q.Params(0).Name(), "Data1");
  EXPECT_EQ(q.Params(1).Name(), "Data2");
  EXPECT_THROW(q.Params(2), EListError);
  q.Params(0).SetAsInteger(7);
  q.Params(1).SetAsString("Hinges");
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  EXPECT_EQ(db_->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 where SEQNUM = 7"),
            (std::vector<std::vector<std::string>>{{"7", ":NotA", "Hinges at 10:30 \":x\""}}));

  // The same name twice is two parameters, in order of appearance.
  TQuery& u = c.Sql("update Table1 set SEQNUM = :K where SEQNUM = :K2 or SEQNUM = :K");
  u.Prepare();
  ASSERT_EQ(u.ParamCount(), 3);
  u.Params(0).SetAsInteger(8);
  u.Params(1).SetAsInteger(7);
  u.Params(2).SetAsInteger(-1);
  u.ExecSQL();
  EXPECT_EQ(u.RowsAffected(), 1);
  EXPECT_EQ(db_->Rows("select count(*) from Table1 where SEQNUM = 8")[0][0], "1");

  // Changing the text drops the prepared form and its parameters.
  u.SQL().Add("-- more");
  EXPECT_FALSE(u.Prepared());
  EXPECT_EQ(u.ParamCount(), 0);
}

TEST_P(DbTest, UnpreparedTextRunsAsItStandsWithColonsInValues) {
  Connection c("TEST");
  TQuery& q = c.Sql("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (9, 'a:b', 'at 10:30')");
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  TQuery& u = c.Sql("update Table1 set CODE = 'X' where SEQNUM > 3");
  u.ExecSQL();
  EXPECT_EQ(u.RowsAffected(), 4);  // 4, 5, 6 and 9
  EXPECT_EQ(db_->Rows("select CODE, DESCRIPTION from Table1 where SEQNUM = 9"),
            (std::vector<std::vector<std::string>>{{"X", "at 10:30"}}));
}

TEST_P(DbTest, ParametersOfAnOpenedQuery) {
  Connection c("TEST");
  // Neither a doubled apostrophe nor a quoted name ends the quoted text early.
  TQuery& q = c.Sql(
      "select DESCRIPTION as \":d\" from Table1 where (SEQNUM = :Key or CODE = :Code) "
      "and CODE <> 'it''s :no' order by 1");
  q.Prepare();
  ASSERT_EQ(q.ParamCount(), 2);
  q.Params(0).SetAsInteger(2);
  q.Params(1).SetAsString("NUT-04");
  q.Open();
  EXPECT_EQ(q.Fields(0).FieldName(), ":d");
  std::vector<std::string> got;
  for (q.First(); !q.Eof(); q.Next()) got.push_back(q.Fields(0).AsString());
  EXPECT_EQ(got, (std::vector<std::string>{"Gadgets", "Nuts"}));
  // A parameter left unset is NULL.
  q.Close();
  q.Params(1) = TParam();
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
}

// Statements that the database must refuse, with a part of its own message.
struct Refusal {
  const char* name;
  const char* sql;
  const char* sqliteText;    // nullptr: the case does not apply to SQLite
  const char* postgresText;  // nullptr: the case does not apply to PostgreSQL
};

const Refusal kRefusals[] = {
    {"code over 20 characters", "insert into Table1 values (20, '123456789012345678901', 'x')",
     "CHECK constraint failed", "too long"},
    {"description over 50 characters",
     "insert into Table1 values (20, 'x', '123456789012345678901234567890123456789012345678901')",
     "CHECK constraint failed", "too long"},
    {"duplicate key", "insert into Table1 values (1, 'x', 'y')", "UNIQUE constraint failed", "duplicate key"},
    {"missing key", "insert into Table1 (CODE, DESCRIPTION) values ('x', 'y')", "NOT NULL constraint failed",
     "null value"},
    {"explicit NULL key", "insert into Table1 values (NULL, 'x', 'y')", "NOT NULL constraint failed",
     "null value"},
    {"key above 32 bits", "insert into Table1 values (2147483648, 'x', 'y')", "CHECK constraint failed",
     "out of range"},
    {"key below 32 bits", "insert into Table1 values (-2147483649, 'x', 'y')", "CHECK constraint failed",
     "out of range"},
    {"text key", "insert into Table1 values ('abc', 'x', 'y')", "CHECK constraint failed", "invalid input"},
    {"fractional key", "insert into Table1 values (1.5, 'x', 'y')", "CHECK constraint failed", nullptr},
    {"syntax error", "insert into Table1 valuez (30, 'x', 'y')", "syntax error", "syntax error"},
    {"unknown table", "insert into Table2 values (30, 'x', 'y')", "no such table", "does not exist"},
    // PostgreSQL runs both; SQLite runs neither and says why.
    {"two statements at once", "insert into Table1 values (30, 'x', 'y'); insert into Table1 values (31, 'x', 'y')",
     "multiple statements", nullptr},
};

TEST_P(DbTest, RefusedStatementsRaiseTheDatabasesMessage) {
  Connection c("TEST");
  for (const Refusal& r : kRefusals) {
    const char* expected = IsSqlite() ? r.sqliteText : r.postgresText;
    if (!expected) continue;
    SCOPED_TRACE(r.name);
    TQuery& q = c.Sql(r.sql);
    try {
      q.ExecSQL();
      ADD_FAILURE() << "accepted: " << r.sql;
    } catch (const EDBEngineError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
  // Nothing of it reached the table.
  EXPECT_EQ(db_->Rows("select count(*) from Table1")[0][0], "6");
  // The limits themselves are accepted, counted in characters.
  c.Sql("insert into Table1 values (2147483647, '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9', '12345678901234567890123456789012345678901234567890')")
      .ExecSQL();
  EXPECT_EQ(db_->Rows("select count(*) from Table1")[0][0], "7");
}

TEST_P(DbTest, OpeningABadQueryRaisesAndLeavesItClosed) {
  Connection c("TEST");
  TQuery& q = c.Sql("select * from Nowhere");
  EXPECT_THROW(q.Open(), EDBEngineError);
  EXPECT_FALSE(q.Active());
  TQuery& bad = c.Sql("selec * from Table1");
  try {
    bad.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
  }
  // A query with no database component of that name.
  TQuery stray(nullptr);
  stray.SetName("Stray");
  stray.SetDatabaseName("NOWHERE");
  stray.SQL().Add(kList);
  try {
    stray.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("NOWHERE"), std::string::npos) << e.what();
  }
}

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

std::vector<std::vector<std::string>> AllRows(TQuery& q) {
  std::vector<std::vector<std::string>> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(CurrentRow(q));
  return rows;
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

TEST_P(DbTest, LocateMakesTheRowThatHoldsTheValuesCurrent) {
  Connection c("TEST");
  TQuery& list = c.Sql(kList);
  EXPECT_FALSE(list.Locate("SEQNUM", {"4"})) << "a closed query";
  list.Open();
  struct Case {
    const char* fields;
    std::vector<std::string> values;
    int row;  // -1: none
  };
  const std::vector<Case> cases = {
      {"SEQNUM", {"4"}, 3},
      {"seqnum;CODE", {"5", "SPR-05"}, 4},
      {"DESCRIPTION", {"Bolts"}, 0},
      {"SEQNUM", {"04"}, -1},  // not how the key reads
      {"SEQNUM;CODE", {"5", "NUT-04"}, -1},
      {"SEQNUM", {"4", "NUT-04"}, -1},
      {"NOSUCH", {"4"}, -1},
      {"SEQNUM", {"99"}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fields + std::string(" ") + k.values[0]);
    list.First();
    list.MoveBy(1);
    EXPECT_EQ(list.Locate(k.fields, k.values), k.row >= 0);
    EXPECT_EQ(list.RecNo(), k.row >= 0 ? k.row : 1);
    if (k.row >= 0) {
      EXPECT_EQ(CurrentRow(list), kSampleByDescription[static_cast<std::size_t>(k.row)]);
    }
  }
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

// The rows the engine's own reader gives are those that Qt SQL gives (a
// statement with a parameter is read through Qt SQL): texts, integers,
// missing values, characters beyond ASCII, expressions, and the class of
// each dynamic field.
TEST_P(DbTest, TheEnginesOwnReaderReadsWhatQtReads) {
  Connection c("TEST");
  c.Sql("insert into Table1 values (-7, NULL, 'Écrous à œillet')").ExecSQL();
  c.Sql("insert into Table1 values (2147483646, '', '日本語の説明')").ExecSQL();
  c.Sql("insert into Table1 values (8, 'Q''T', NULL)").ExecSQL();
  std::vector<std::string> queries = {
      kList, "select SEQNUM + 1 as NEXTKEY, CODE || '!' as MARKED, DESCRIPTION from Table1 order by SEQNUM"};
  if (IsSqlite()) queries.push_back("select SEQNUM / 4.0, SEQNUM * 1e20, x'41FF', 1 + 1 from Table1 order by SEQNUM");
  for (const std::string& sql : queries) {
    SCOPED_TRACE(sql);
    TQuery& raw = c.Sql(sql);
    raw.Open();
    std::vector<std::string> rawClasses;
    for (int i = 0; i < raw.FieldCount(); ++i) rawClasses.push_back(raw.Fields(i).ClassName());
    const auto rawRows = AllRows(raw);

    const std::size_t orderBy = sql.find(" order by");
    TQuery& qt = c.Sql(sql.substr(0, orderBy) + " where SEQNUM > :Lowest" + sql.substr(orderBy));
    qt.Prepare();
    qt.Params(0).SetAsInteger(-1000);
    qt.Open();
    std::vector<std::string> qtClasses;
    for (int i = 0; i < qt.FieldCount(); ++i) qtClasses.push_back(qt.Fields(i).ClassName());
    EXPECT_EQ(rawRows, AllRows(qt));
    EXPECT_EQ(rawClasses, qtClasses);
    EXPECT_EQ(rawRows.size(), 9u);
  }
}

// Dates and times read as the database writes them, through the engine's
// own reader and through Qt's, with their microseconds, time zones and
// values that have no date of the calendar; written back, they stay as
// they were. SQLite keeps the text as it was written.
TEST_P(DbTest, DatesAndTimesReadAsTheDatabaseWritesThemAndWriteBackUnchanged) {
  Connection c("TEST");
  c.Sql("CREATE TABLE Stamps (id INT NOT NULL PRIMARY KEY, at TIMESTAMP, atz TIMESTAMP WITH TIME ZONE, "
        "day DATE, tod TIME, todz TIME WITH TIME ZONE)")
      .ExecSQL();
  c.Sql("INSERT INTO Stamps VALUES (1, '2025-04-28 09:15:00.123456', '2025-04-28 09:15:00.123456+05:30', "
        "'2025-04-28', '09:15:00.123456', '09:15:00.000001+02')")
      .ExecSQL();
  c.Sql("INSERT INTO Stamps VALUES (2, 'infinity', '-infinity', '0044-03-15 BC', '23:59:59.999999', "
        "'00:00:00-14:59')")
      .ExecSQL();
  c.Sql("INSERT INTO Stamps VALUES (3, NULL, NULL, NULL, NULL, NULL)").ExecSQL();
  const char* const columns[] = {"at", "atz", "day", "tod", "todz"};
  std::string asText = "select id";
  for (const char* column : columns) asText += std::string(", CAST(") + column + " AS TEXT)";
  asText += " from Stamps order by id";
  const auto written = db_->Rows(asText);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_NE(written[0][1].find("09:15:00.123456"), std::string::npos) << written[0][1];
  EXPECT_NE(written[0][5].find("09:15:00.000001+02"), std::string::npos) << written[0][5];

  TQuery& raw = c.Sql("select * from Stamps order by id");
  raw.Open();
  EXPECT_EQ(AllRows(raw), written) << "the engine's own reader";
  TQuery& qt = c.Sql("select * from Stamps where id > :Lowest order by id");
  qt.Prepare();
  qt.Params(0).SetAsInteger(0);
  qt.Open();
  const auto read = AllRows(qt);
  EXPECT_EQ(read, written) << "Qt's reader";

  for (const auto& row : read) {
    std::string update = "UPDATE Stamps SET ";
    for (std::size_t i = 1; i < row.size(); ++i)
      update += std::string(i > 1 ? ", " : "") + columns[i - 1] + " = " +
                (row[i].empty() ? "NULL" : "'" + row[i] + "'");
    c.Sql(update + " WHERE id = " + row[0]).ExecSQL();
  }
  EXPECT_EQ(db_->Rows(asText), written);
}

TEST_P(DbTest, TheQueryConnectsItsDatabaseWhenNeeded) {
  Connection c("TEST");
  EXPECT_FALSE(c.database.Connected());
  c.Sql(kList).Open();
  EXPECT_TRUE(c.database.Connected());
  c.database.Close();
  EXPECT_FALSE(c.database.Connected());
  // The rows were copied out: the open query still reads them.
  EXPECT_EQ(c.query.Fields(2).AsString(), "Bolts");
  EXPECT_EQ(TDatabase::Find("test"), &c.database);
  EXPECT_EQ(TDatabase::Find("TEST3"), nullptr);
}

// A form whose design holds the database components, the list query
// before its database as in the main window.
class TDbForm : public TForm {
 public:
  explicit TDbForm(TComponent* owner) : TForm(owner) {
    RegisterHandler("FillListBoxAfterOpen", [this](TObject* sender) {
      senders.push_back(sender);
      auto* q = static_cast<TQuery*>(sender);
      listed.clear();
      for (q->First(); !q->Eof(); q->Next()) listed.push_back(q->Fields(2).AsString());
    });
  }
  std::string ClassName() const override { return "TDbForm"; }
  std::vector<TObject*> senders;
  std::vector<std::string> listed;
};

const char* const kDbDesign = R"(DbForm: TDbForm
  Caption = "Data"
FillListBox: TQuery
  DatabaseName = "TEST2"
  SQL = "select *", "from Table1", "order by Description"
  Active = true
  AfterOpen = FillListBoxAfterOpen
FillListBoxSEQNUM: TIntegerField
  DataSet = FillListBox
  FieldName = "SEQNUM"
FillListBoxCODE: TStringField
  DataSet = FillListBox
  FieldName = "CODE"
  Size = 20
FillListBoxDESCRIPTION: TStringField
  DataSet = FillListBox
  FieldName = "DESCRIPTION"
  Size = 50
DataSource1: TDataSource
  DataSet = FillListBox
Database1: TDatabase
  AliasName = "TEST_DB"
  DatabaseName = "TEST2"
  LoginPrompt = false
  Connected = true
)";

TEST_P(DbTest, ADesignConnectsAndOpensInTheLoadedStepWhateverTheOrder) {
  TDbForm form(nullptr);
  form.InitializeFormFromText(kDbDesign, "DbForm.form");
  auto* q = dynamic_cast<TQuery*>(form.FindComponent("FillListBox"));
  auto* db = dynamic_cast<TDatabase*>(form.FindComponent("Database1"));
  auto* source = dynamic_cast<TDataSource*>(form.FindComponent("DataSource1"));
  ASSERT_TRUE(q && db && source);
  EXPECT_TRUE(db->Connected());
  EXPECT_FALSE(db->LoginPrompt());
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(source->DataSet(), q);
  EXPECT_EQ(form.senders, (std::vector<TObject*>{q}));
  EXPECT_EQ(form.listed, (std::vector<std::string>{"Bolts", "Cables", "Gadgets", "Nuts", "Springs", "Widgets"}));
  ASSERT_EQ(q->FieldCount(), 3);
  EXPECT_EQ(&q->Fields(1), form.FindComponent("FillListBoxCODE"));
  EXPECT_EQ(q->Fields(1).Size(), 20);
  EXPECT_EQ(q->Fields(0).ClassName(), "TIntegerField");
}

TEST_P(DbTest, ADesignWhoseDatabaseCannotConnectFailsToLoad) {
  std::string design = kDbDesign;
  design.replace(design.find("\"TEST_DB\""), 9, "\"NO_SUCH_DB\"");
  TDbForm form(nullptr);
  try {
    form.InitializeFormFromText(design, "DbForm.form");
    FAIL() << "loaded";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_DB"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DbTest, vornik_test::AllEngines(), vornik_test::EngineName);

// ---------------------------------------------------------------------------
// Aliases and the default database (no server involved)

class AliasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vornik-alias-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    folder_ = pattern;
    oldData_ = Env("XDG_DATA_HOME");
    oldConfig_ = Env("XDG_CONFIG_HOME");
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    unsetenv("VORNIK_ALIASES");
  }
  void TearDown() override {
    setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    unsetenv("VORNIK_ALIASES");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  static std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
  }
  void WriteAliases(const std::string& text) {
    std::filesystem::create_directories(folder_ / "config" / "vornik");
    std::ofstream(folder_ / "config" / "vornik" / "aliases.ini") << text;
  }
  static std::string ErrorOf(const std::string& alias) {
    try {
      ResolveAlias(alias);
    } catch (const EDatabaseError& e) {
      return e.what();
    }
    return "";
  }
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "data" / "vornik", ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path folder_;
  std::string oldData_, oldConfig_;
};

TEST(SqlScriptTest, AMarkedStatementIsForItsDriverOnly) {
  const std::string script =
      "CREATE TABLE T (A INT);\n"
      "--@postgresql\n"
      "CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS\n"
      "  $$BEGIN PERFORM 1; RETURN NULL; END$$;\n"
      "-- a comment\n"
      "INSERT INTO T VALUES (1);\n"
      "--@SQLite\n"
      "PRAGMA user_version = 1;\n";
  const std::string create = "CREATE TABLE T (A INT)", insert = "INSERT INTO T VALUES (1)";
  const std::string function =
      "CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS\n  $$BEGIN PERFORM 1; RETURN NULL; END$$";
  EXPECT_EQ(SplitSqlScript(script, "sqlite"), (std::vector<std::string>{create, insert, "PRAGMA user_version = 1"}));
  EXPECT_EQ(SplitSqlScript(script, "postgresql"), (std::vector<std::string>{create, function, insert}));
  EXPECT_EQ(SplitSqlScript(script), (std::vector<std::string>{create, insert}));
}

TEST_F(AliasTest, FoldersFollowTheEnvironment) {
  EXPECT_EQ(AliasFilePath(), (folder_ / "config" / "vornik" / "aliases.ini").string());
  EXPECT_EQ(DataFolderPath(), (folder_ / "data" / "vornik").string());
  setenv("VORNIK_ALIASES", "/somewhere/else.ini", 1);
  EXPECT_EQ(AliasFilePath(), "/somewhere/else.ini");
}

TEST_F(AliasTest, TheDefaultDatabaseIsMadeOnceAndThenReused) {
  struct Umask {
    mode_t old = umask(0);
    ~Umask() { umask(old); }
  } open;
  RegisterDefaultDatabase("DEFAULT_DB", vornik_test::SampleScript());
  const TAliasParams first = ResolveAlias("default_db");
  EXPECT_EQ(first.driver, "sqlite");
  EXPECT_EQ(first.database, (folder_ / "data" / "vornik" / "default_db.sqlite").string());
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"default_db.sqlite"}));  // no temporary left
  {
    Connection c("DEFAULTS", "DEFAULT_DB");
    c.Sql(kList).Open();
    EXPECT_EQ(c.query.RecordCount(), 6);
    c.Sql("insert into Table1 values (50, 'K', 'Kept')").ExecSQL();
  }
  // The second time the same file is used as it is.
  EXPECT_EQ(ResolveAlias("DEFAULT_DB").database, first.database);
  {
    Connection c("DEFAULTS", "DEFAULT_DB");
    c.Sql("select DESCRIPTION from Table1 where SEQNUM = 50").Open();
    EXPECT_EQ(c.query.Fields(0).AsString(), "Kept");
  }
  // The folders made for it are the user's alone, whatever the umask.
  for (const auto& folder : {folder_ / "data", folder_ / "data" / "vornik"}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
}

TEST_F(AliasTest, AFailedFirstStartLeavesNoDatabase) {
  RegisterDefaultDatabase("BROKEN_DB", "CREATE TABLE T (A INT);\nthis is not sql;\n");
  const std::string error = ErrorOf("BROKEN_DB");
  EXPECT_NE(error.find("BROKEN_DB"), std::string::npos) << error;
  EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
  EXPECT_TRUE(DataFiles().empty());
  // What a start killed while it made the file leaves behind is removed.
  const auto stale = folder_ / "data" / "vornik" / ".broken_db.sqlite.new-AbCdEf";
  std::ofstream(stale) << "half made";
  std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // Fixed, it is made the next time.
  RegisterDefaultDatabase("BROKEN_DB", "CREATE TABLE T (A INT);\n");
  EXPECT_NO_THROW(ResolveAlias("BROKEN_DB"));
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"broken_db.sqlite"}));
}

TEST_F(AliasTest, TheAliasFileWinsOverTheDefault) {
  RegisterDefaultDatabase("MINE", "CREATE TABLE T (A INT);\n");
  std::filesystem::create_directories(folder_ / "config" / "vornik");
  std::ofstream(folder_ / "config" / "vornik" / "mine.sqlite").flush();
  WriteAliases(
      "; my databases\n"
      "[mine]\n"
      "Driver = SQLite      ; the engine\n"
      "database = mine.sqlite\n"
      "[server]\n"
      "driver = postgresql\n"
      "database = \"sales db\"\n"
      "host = /run/postgresql\n"
      "port = 5433\n"
      "user = alice\n"
      "options = connect_timeout=5\n");
  const TAliasParams mine = ResolveAlias("MINE");
  EXPECT_EQ(mine.driver, "sqlite");
  // A relative file is taken from the alias file's folder.
  EXPECT_EQ(mine.database, (folder_ / "config" / "vornik" / "mine.sqlite").string());
  EXPECT_TRUE(DataFiles().empty());
  const TAliasParams server = ResolveAlias("Server");
  EXPECT_EQ(server.driver, "postgresql");
  EXPECT_EQ(server.database, "sales db");
  EXPECT_EQ(server.host, "/run/postgresql");
  EXPECT_EQ(server.port, 5433);
  EXPECT_EQ(server.user, "alice");
  EXPECT_EQ(server.options, "connect_timeout=5");
}

TEST_F(AliasTest, BadAliasesAreRefusedNamingTheAliasAndTheCause) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no alias file
    const char* alias;
    const char* cause;
    const char* secret;  // must not appear in the message
  };
  const Case cases[] = {
      {"unknown, no file", nullptr, "NOPE_DB", "unknown alias", nullptr},
      {"unknown, in a file", "[OTHER]\ndriver = sqlite\ndatabase = x\n[Third]\n", "NOPE_DB",
       "aliases.ini does not define it (it defines OTHER, Third)", nullptr},
      {"password", "[PG]\ndriver = postgresql\nuser = bob\npassword = hunter2\n", "PG", ".pgpass", "hunter2"},
      {"password in the options", "[PG]\ndriver = postgresql\noptions = connect_timeout=5;PASSWORD =hunter2\n",
       "PG", ".pgpass", "hunter2"},
      {"password in the options after a space", "[PG]\ndriver = postgresql\noptions = sslmode=disable password=hunter2\n",
       "PG", ".pgpass", "hunter2"},
      {"sslpassword in the options", "[PG]\ndriver = postgresql\noptions = sslmode=require;sslpassword=hunter2\n",
       "PG", "line 3", "hunter2"},
      {"password in a URI", "[PG]\ndatabase = postgresql://bob:hunter2@localhost/db\ndriver = postgresql\n",
       "PG", "line 2", "hunter2"},
      {"password as a URI's parameter", "[PG]\ndriver = postgresql\ndatabase = postgres://localhost/db?password=hunter2\n",
       "PG", "line 3", "hunter2"},
      {"password in a URI in the options", "[PG]\ndriver = postgresql\noptions = dbname=postgresql://bob:hunter2@/db\n",
       "PG", "line 3", "hunter2"},
      {"bad driver", "[ORA]\ndriver = oracle\ndatabase = x\n", "ORA", "unknown driver", nullptr},
      {"no driver", "[ND]\ndatabase = x\n", "ND", "no driver", nullptr},
      {"missing SQLite file", "[GONE]\ndriver = sqlite\ndatabase = /nonexistent/gone.sqlite\n", "GONE",
       "does not exist", nullptr},
      {"bad port", "[PG]\ndriver = postgresql\nport = 99999\n", "PG", "port", nullptr},
      {"unknown key", "[PG]\ndriver = postgresql\ndatabse = x\n", "PG", "unknown key", nullptr},
      {"not key = value", "[PG]\ndriver postgresql\n", "PG", "line 2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_ / "config");
    if (c.file) WriteAliases(c.file);
    const std::string error = ErrorOf(c.alias);
    EXPECT_NE(error.find(c.alias), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    if (c.secret) {
      EXPECT_EQ(error.find(c.secret), std::string::npos) << error;
    }
  }
  // An alias file that is there, or one that VORNIK_ALIASES names, decides:
  // what is not in it, or not there, is an error, never a silent fall back
  // to the default database.
  RegisterDefaultDatabase("FALLBACK_DB", "CREATE TABLE T (A INT);\n");
  struct Fallback {
    const char* name;
    std::string aliases;  // VORNIK_ALIASES, or "" for the default path
    std::function<void()> make;
    const char* cause;
  };
  const std::string folderAsFile = (folder_ / "folder.ini").string();
  const std::vector<Fallback> fallbacks = {
      {"file without the alias", "", [&] { WriteAliases("[TEST-DB]\ndriver = sqlite\n"); },
       "does not define it (it defines TEST-DB)"},
      {"default path is a folder", "",
       [&] { std::filesystem::create_directories(folder_ / "config" / "vornik" / "aliases.ini"); },
       "is not a file"},
      {"VORNIK_ALIASES names no file", (folder_ / "typo.ini").string(), [] {}, "typo.ini named by VORNIK_ALIASES does not exist"},
      {"VORNIK_ALIASES names a folder", folderAsFile, [&] { std::filesystem::create_directories(folderAsFile); },
       "folder.ini is not a file"},
  };
  for (const Fallback& f : fallbacks) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove_all(folder_ / "config");
    if (f.aliases.empty()) unsetenv("VORNIK_ALIASES");
    else setenv("VORNIK_ALIASES", f.aliases.c_str(), 1);
    f.make();
    const std::string error = ErrorOf("FALLBACK_DB");
    EXPECT_NE(error.find(f.cause), std::string::npos) << error;
    EXPECT_NE(error.find("FALLBACK_DB"), std::string::npos) << error;
  }
  EXPECT_TRUE(DataFiles().empty());
}

TEST_F(AliasTest, AServerThatCannotBeReachedNamesTheAlias) {
  WriteAliases("[FAR_DB]\ndriver = postgresql\nhost = \"" + (folder_ / "no-server").string() +
               "\"\ndatabase = x\noptions = connect_timeout=2\n");
  Connection c("FAR", "FAR_DB");
  try {
    c.database.Open();
    FAIL() << "connected to nothing";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("FAR_DB"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no-server"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(c.database.Connected());
  // Opening the query reports the same.
  EXPECT_THROW(c.Sql(kList).Open(), EDatabaseError);
}

TEST_F(AliasTest, AnAliasDefaultFileNameCannotLeaveTheDataFolder) {
  RegisterDefaultDatabase("../../escape", "CREATE TABLE T (A INT);\n");
  const TAliasParams p = ResolveAlias("../../escape");
  EXPECT_EQ(std::filesystem::path(p.database).parent_path(), folder_ / "data" / "vornik");
}

// ---------------------------------------------------------------------------
// SQLite only

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = TestDatabase::Create(Engine::SQLite); }
  std::unique_ptr<TestDatabase> db_;
};

TEST_F(SqliteTest, ConnectionsWaitForABusyDatabase) {
  Connection c("TEST");
  c.Sql("PRAGMA busy_timeout").Open();
  EXPECT_EQ(c.query.Fields(0).AsString(), "5000");
}

TEST_F(SqliteTest, AnUnwritableDatabaseRefusesWritesClearly) {
  // Read-only through the driver's option (works as root as well) ...
  std::ofstream(db_->AliasFile()) << "[RO_DB]\ndriver = sqlite\ndatabase = \"" << db_->SqliteFile()
                                  << "\"\noptions = QSQLITE_OPEN_READONLY\n"
                                  << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << db_->SqliteFile() << "\"\n";
  Connection ro("RO", "RO_DB");
  ro.Sql(kList).Open();
  EXPECT_EQ(ro.query.RecordCount(), 6);
  try {
    ro.Sql("insert into Table1 values (60, 'x', 'y')").ExecSQL();
    FAIL() << "wrote to a read-only database";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("readonly"), std::string::npos) << e.what();
  }
  // ... and through the file's permissions, where they bind (not for root).
  if (geteuid() != 0) {
    chmod(db_->SqliteFile().c_str(), 0444);
    Connection c("TEST");
    c.Sql(kList).Open();
    EXPECT_THROW(c.Sql("delete from Table1").ExecSQL(), EDatabaseError);
    chmod(db_->SqliteFile().c_str(), 0644);
  }
  EXPECT_EQ(db_->Rows("select count(*) from Table1")[0][0], "6");
}

// A file that is not a database, or a damaged one, is found when the
// connection opens: one error, naming the alias and the file.
TEST_F(SqliteTest, AFileThatIsNotADatabaseIsReportedWhenItOpens) {
  const std::string junk = (db_->Folder() / "junk.sqlite").string();
  std::ofstream(junk) << std::string(4096, 'j');
  // The sample database with its schema page overwritten after the header.
  const std::string damaged = (db_->Folder() / "damaged.sqlite").string();
  std::filesystem::copy_file(db_->SqliteFile(), damaged);
  {
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file << std::string(400, '\x7f');
  }
  for (const std::string& path : {junk, damaged}) {
    SCOPED_TRACE(path);
    std::ofstream(db_->AliasFile()) << "[JUNK_DB]\ndriver = sqlite\ndatabase = \"" << path << "\"\n";
    Connection c("JUNK", "JUNK_DB");
    try {
      c.database.Open();
      FAIL() << "opened a database in " << path;
    } catch (const EDatabaseError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("JUNK_DB"), std::string::npos) << text;
      EXPECT_NE(text.find("the SQLite file " + path + " is not a database or is damaged"), std::string::npos)
          << text;
    }
    EXPECT_FALSE(c.database.Connected());
    EXPECT_THROW(c.Sql(kList).Open(), EDatabaseError);
    EXPECT_FALSE(c.query.Active());
  }
}

TEST_F(SqliteTest, TheKeyIsNotARowIdAlias) {
  // A NULL key is refused, never turned into a fresh key.
  EXPECT_THROW(db_->Exec("insert into Table1 (SEQNUM, CODE) values (NULL, 'x')"), EDBEngineError);
  // Numbers given as text become integers; the generated-key form works.
  db_->Exec("insert into Table1 values ('12', 'x', 'y')");
  db_->Exec("insert into Table1 (SEQNUM, CODE, DESCRIPTION) select Max(SEQNUM) + 1, 'm', 'n' from Table1");
  EXPECT_EQ(db_->Rows("select SEQNUM, typeof(SEQNUM) from Table1 where SEQNUM >= 12 order by 1"),
            (std::vector<std::vector<std::string>>{{"12", "integer"}, {"13", "integer"}}));
}

// ---------------------------------------------------------------------------
// PostgreSQL only: what every connection sets, and connections that are lost

// The options handed to the driver, for the cases that decide whether the
// default connect_timeout applies.
TEST(PostgreSQLOptionsTest, TheDefaultTimeoutOnlyWhereNothingSetsOne) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vornik-pgservice-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const std::filesystem::path folder(pattern);
  std::ofstream(folder / "services.conf") << "# services\n[slow]\nhost=/tmp\nconnect_timeout=3\n"
                                              "[plain]\nhost=/tmp\n";
  struct Saved {
    std::string name, value;
    bool set;
  };
  std::vector<Saved> saved;
  for (const char* name : {"PGCONNECT_TIMEOUT", "PGSERVICE", "PGSERVICEFILE"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? v : "", v != nullptr});
  }
  setenv("PGSERVICEFILE", (folder / "services.conf").c_str(), 1);
  struct Case {
    const char *options, *timeoutVariable, *serviceVariable;
    bool defaultTimeout;
  };
  const Case cases[] = {
      {"", "", "", true},
      {"sslmode=disable", "", "", true},
      {"connect_timeout=5", "", "", false},
      {"sslmode=disable;connect_timeout = 5", "", "", false},
      {"", "7", "", false},
      {"service=slow", "", "", false},
      {"service=plain", "", "", true},
      {"", "", "slow", false},
      {"", "", "plain", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " PGCONNECT_TIMEOUT=" + c.timeoutVariable +
                 " PGSERVICE=" + c.serviceVariable);
    setenv("PGCONNECT_TIMEOUT", c.timeoutVariable, 1);
    setenv("PGSERVICE", c.serviceVariable, 1);
    TAliasParams params;
    params.driver = "postgresql";
    params.options = c.options;
    const std::string options = platform_internal::PostgreSQLOptions(params, "it's me");
    EXPECT_EQ(options.rfind(c.options, 0), 0u) << options;
    EXPECT_EQ(options.find("connect_timeout=10") != std::string::npos, c.defaultTimeout) << options;
    // The program's name, quoted for libpq, unless something else names it.
    EXPECT_NE(options.find("fallback_application_name='it\\'s me'"), std::string::npos) << options;
  }
  for (const Saved& v : saved) {
    if (v.set) setenv(v.name.c_str(), v.value.c_str(), 1);
    else unsetenv(v.name.c_str());
  }
  std::filesystem::remove_all(folder);
}

class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = TestDatabase::Create(Engine::PostgreSQL);
    if (!db_) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  static std::string Value(Connection& c, const std::string& select) {
    c.Sql(select).Open();
    const std::string value = c.query.Fields(0).AsString();
    c.query.Close();
    return value;
  }
  // Ends the server process of the connection from another session, as a
  // restarting server or an administrator does, and waits until it is gone.
  void Terminate(Connection& c) {
    const std::string pid = Value(c, "SELECT pg_backend_pid()");
    db_->Exec("SELECT pg_terminate_backend(" + pid + ")");
    for (int i = 0; i < 500; ++i) {
      if (db_->Rows("select count(*) from pg_stat_activity where pid = " + pid)[0][0] == "0") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the server process " << pid << " did not end";
  }
  std::unique_ptr<TestDatabase> db_;
};

TEST_F(PostgresTest, ConnectionsNameTheProgramAndBoundTheirLockWaits) {
  SetApplicationInfo({"vornik-db-test", "Vornik", "0.0.0", "vornik-db-test"});
  {
    Connection c("TEST");
    EXPECT_EQ(Value(c, "SHOW lock_timeout"), "5s");
    EXPECT_EQ(Value(c, "SHOW application_name"), "vornik-db-test");
    EXPECT_EQ(Value(c, "SHOW standard_conforming_strings"), "on");
  }
  // What the alias's options set is kept.
  db_->SetAliasOptions("application_name=mine;options='-c lock_timeout=1500'");
  Connection c("TEST");
  EXPECT_EQ(Value(c, "SHOW lock_timeout"), "1500ms");
  EXPECT_EQ(Value(c, "SHOW application_name"), "mine");
}

TEST_F(PostgresTest, ALostConnectionComesBackAndAChangeNeverRunsTwice) {
  Connection c("TEST");
  const std::string database = Value(c, "SELECT current_database()");
  auto rowsOf = [&](const std::string& where) {
    return db_->Rows("select SEQNUM, CODE from Table1 where " + where);
  };
  auto failureOf = [&](const std::string& statement) {
    try {
      c.Sql(statement).ExecSQL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectionLost) << e.what();
      return e.Message();
    }
    ADD_FAILURE() << "ran on a lost connection: " << statement;
    return std::string();
  };

  // A read runs again on the connection opened anew.
  Terminate(c);
  c.Sql(kList).Open();
  EXPECT_EQ(c.query.RecordCount(), 6);

  // Lost before the change was sent: it was not made, and that is said.
  Terminate(c);
  EXPECT_EQ(failureOf("insert into Table1 values (70, 'LOST', 'Lost')"),
            "The connection to the database was lost and has been restored; the change was not made.");
  EXPECT_TRUE(rowsOf("SEQNUM = 70").empty());
  c.Sql("insert into Table1 values (70, 'BACK', 'Back')").ExecSQL();
  EXPECT_EQ(rowsOf("SEQNUM = 70"), (std::vector<std::vector<std::string>>{{"70", "BACK"}}));

  // Lost while the change ran (it waited for a row that another session
  // holds): whether it was made cannot be told.
  Connection locker("LOCKER");
  locker.Sql("BEGIN").ExecSQL();
  locker.Sql("SELECT * FROM Table1 WHERE SEQNUM = 2 FOR UPDATE").ExecSQL();
  std::thread killer([server = std::string(std::getenv("VORNIK_TEST_PG")), database] {
    PGconn* admin = PQconnectdb(server.c_str());
    for (int i = 0; i < 500 && PQstatus(admin) == CONNECTION_OK; ++i) {
      PGresult* r = PQexec(admin, ("select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
                                   database + "' and wait_event_type = 'Lock'").c_str());
      const bool done = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
      PQclear(r);
      if (done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    PQfinish(admin);
  });
  EXPECT_EQ(failureOf("update Table1 set CODE = 'CHANGED' where SEQNUM = 2"),
            "The connection to the database was lost and has been restored; it is not known whether "
            "the change was made.");
  killer.join();
  locker.Sql("ROLLBACK").ExecSQL();
  EXPECT_EQ(rowsOf("SEQNUM = 2"), (std::vector<std::vector<std::string>>{{"2", "GAD-02"}}));
  c.Sql("update Table1 set CODE = 'CHANGED' where SEQNUM = 2").ExecSQL();
  EXPECT_EQ(rowsOf("SEQNUM = 2"), (std::vector<std::vector<std::string>>{{"2", "CHANGED"}}));
}

}  // namespace
