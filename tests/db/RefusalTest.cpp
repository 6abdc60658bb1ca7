// Statements that the database refuses, and queries that cannot open: the
// database's own message, and nothing left half done. Both engines.
#include <gtest/gtest.h>

#include <string>

#include "platform/Exceptions.h"
#include "platform/db/Query.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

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

}  // namespace
}  // namespace db_test
