// A query read from the start to the end: opening, walking and moving through
// its rows, its fields (dynamic or persistent), AfterOpen, Locate, and the
// database that it connects when it needs it. Every case runs on both engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Form.h"
#include "platform/ListBox.h"
#include "platform/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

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

// A field's values from the current row to the end fill a list as a walk
// that adds each row's value does, and leave the data set where the walk
// leaves it: in a plain list and in a list box, which refers to the rows
// and keeps them after the query has closed.
TEST_P(DbTest, AFieldsValuesToTheEndFillAListAsAWalkDoes) {
  Connection c("TEST");
  TQuery& q = c.Sql(kList);
  q.Open();
  TStringList walked;
  q.First();
  q.MoveBy(2);
  for (; !q.Eof(); q.Next()) walked.Add(q.Fields(2).AsString());
  const int endRecNo = q.RecNo();
  ASSERT_EQ(walked.Count(), 4);

  TStringList plain;
  TForm form(nullptr);
  auto* box = new TListBox(&form);
  box->SetParent(&form);
  box->Items().Add("before");
  walked.SetText("before\n" + walked.Text());
  plain.Add("before");
  for (TStrings* items : {static_cast<TStrings*>(&plain), &box->Items()}) {
    q.First();
    q.MoveBy(2);
    EXPECT_EQ(items->AddFieldValues(q.Fields(2)), 4);
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), endRecNo);
    EXPECT_EQ(items->Text(), walked.Text());
    EXPECT_EQ(items->AddFieldValues(q.Fields(2)), 0) << "at the end, nothing is added";
  }
  box->Items().SetStrings(2, "Changed");
  box->Items().Add("after");
  q.Close();
  EXPECT_EQ(box->Items().Count(), 6);
  EXPECT_EQ(box->Items().Strings(1), walked.Strings(1));
  EXPECT_EQ(box->Items().Strings(2), "Changed");
  EXPECT_EQ(box->Items().Strings(4), walked.Strings(4));
  EXPECT_EQ(box->Items().Strings(5), "after");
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

// Field names as a list hold any character, ";" and double quotes too;
// the text form splits its names at each ";".
TEST_P(DbTest, LocateTakesTheFieldNamesAsAList) {
  Connection c("TEST");
  TQuery& list = c.Sql("select SEQNUM as \"no;1\", CODE as \"x\"\"y\", DESCRIPTION from Table1 order by DESCRIPTION");
  list.Open();
  ASSERT_NE(list.FindField("x\"y"), nullptr) << "a name keeps its double quote";
  EXPECT_TRUE(list.Locate(std::vector<std::string>{"no;1", "x\"y"}, {"5", "SPR-05"}));
  EXPECT_EQ(list.RecNo(), 4);
  list.First();
  EXPECT_FALSE(list.Locate("no;1", {"5"}));
  EXPECT_FALSE(list.Locate(std::vector<std::string>{"no;1"}, {"5", "SPR-05"})) << "a value without its field";
  EXPECT_EQ(list.RecNo(), 0);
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

INSTANTIATE_TEST_SUITE_P(Engines, DbTest, vornik_test::AllEngines(), vornik_test::EngineName);

}  // namespace
}  // namespace db_test
