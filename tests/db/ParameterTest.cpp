// Parameters of a statement: prepared ones bound by position outside quoted
// text, text run as it stands, and the parameters of an opened query. Both
// engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/db/Query.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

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

}  // namespace
}  // namespace db_test
