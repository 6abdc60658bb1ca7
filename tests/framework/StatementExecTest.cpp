// Running a statement: every way through ExecSQLText on both engines, and
// the text message that the form shows.

#include <gtest/gtest.h>

#include "tests/db/TestDatabases.h"
#include "tests/framework/Fixture.h"

using namespace fixture;
using vornik_test::Engine;
using vornik_test::TestDatabase;

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return UpperCase(text).find(UpperCase(part)) != std::string::npos;
}

class StatementExec : public vornik_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    form_ = SampleForm("ParmBuild", true);
    query_ = static_cast<std::int16_t>(form_->FindComponent("Query1")->ComponentIndex());
    Screen->SetCursor(crDefault);
  }
  void TearDown() override {
    form_.reset();
    Screen->SetCursor(crDefault);
  }
  void SetFallback(const std::string& sql, std::int16_t params) {
    form_->FallbackSQL = sql;
    form_->ParamCount = params;
    form_->InsertColumns = "SEQNUM";
    form_->InsertValues = ":Data0";
  }
  std::string ErrorOf(const std::string& statement) { return db_->ErrorOf(statement); }
  int Count(const std::string& where) {
    return std::stoi(db_->Rows("select count(*) from Table1 where " + where).at(0).at(0));
  }

  std::unique_ptr<TFixtureForm> form_;
  std::int16_t query_ = -1;
};

// The ways on which nothing is run: result 1, no box, the cursor untouched
// (it keeps a value that a run would have replaced), the fallback emptied.
TEST_P(StatementExec, NothingToRun) {
  const auto edit = static_cast<std::int16_t>(form_->FindComponent("Edit2")->ComponentIndex());
  struct Case {
    std::string name, statement;
    std::int16_t index;
  };
  const std::vector<Case> cases = {
      {"no query", "DELETE FROM Table1", -1},
      {"empty statement", "", query_},
      {"not a query", "DELETE FROM Table1", edit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFallback("INSERT INTO Table1 (SEQNUM) values (:Data0)", 1);
    Screen->SetCursor(crHourGlass);
    Testing::DialogRecorder boxes;
    EXPECT_EQ(form_->ExecSQLText(c.statement, c.index), 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    EXPECT_TRUE(FallbackEmpty(*form_));
  }
  EXPECT_EQ(Count("1 = 1"), 6);
}

TEST_P(StatementExec, IndexBeyondTheComponentsRaisesTheListError) {
  SetFallback("INSERT INTO Table1 (SEQNUM) values (:Data0)", 1);
  Screen->SetCursor(crHourGlass);
  Testing::DialogRecorder boxes;
  EXPECT_THROW(form_->ExecSQLText("DELETE FROM Table1",
                                  static_cast<std::int16_t>(form_->ComponentCount())),
               EListError);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  EXPECT_TRUE(FallbackEmpty(*form_));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(StatementExec, StatementRunsAndTheFallbackDoesNot) {
  SetFallback("INSERT INTO Table1 (SEQNUM, CODE) values (:Data0 + 100, 'fallback')", 1);
  Testing::DialogRecorder boxes;
  const std::string statement = "UPDATE Table1 SET CODE = 'ran' WHERE SEQNUM = 2";
  EXPECT_EQ(form_->ExecSQLText(statement, query_), 1);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(SqlOf(*form_), statement);
  EXPECT_EQ(Count("CODE = 'ran'"), 1);
  EXPECT_EQ(Count("CODE = 'fallback'"), 0);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_TRUE(FallbackEmpty(*form_));
}

TEST_P(StatementExec, FailedStatementWithoutFallbackShowsItsError) {
  const std::string statement = "UPDATE NoSuchTable1 SET CODE = 'x'";
  const std::string expected = ErrorOf(statement);
  ASSERT_FALSE(expected.empty());
  Testing::DialogRecorder boxes;
  EXPECT_EQ(form_->ExecSQLText(statement, query_), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, expected);
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(boxes.boxes[0].buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(boxes.boxes[0].helpContext, 0);
  EXPECT_EQ(boxes.boxes[0].cursorWhileShown, crHourGlass);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_TRUE(FallbackEmpty(*form_));
}

// The statement of a generated key on an empty table: its maximum is NULL,
// which the key column refuses.
const char* const kNullKey = "INSERT INTO Table1 (SEQNUM, CODE) VALUES (NULL, 'first')";

TEST_P(StatementExec, NullKeyRunsTheFallbackWithEveryParameterOne) {
  // Both parameters must be 1 for the row to appear: the first makes the
  // key, the second selects the source row.
  SetFallback(
      "INSERT INTO Table1 (SEQNUM, CODE) select :Data0 + 100, 'two' from Table1 where SEQNUM = :Data2",
      2);
  Testing::DialogRecorder boxes;
  EXPECT_EQ(form_->ExecSQLText(kNullKey, query_), 1);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Count("SEQNUM = 101 and CODE = 'two'"), 1);
  EXPECT_EQ(QueryOf(*form_).ParamCount(), 2);
  EXPECT_EQ(QueryOf(*form_).Params(0).AsInteger(), 1);
  EXPECT_EQ(QueryOf(*form_).Params(1).AsInteger(), 1);
  EXPECT_EQ(form_->Tries(), 2);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_TRUE(FallbackEmpty(*form_));
}

TEST_P(StatementExec, FailedFallbackShowsOnlyItsOwnError) {
  SetFallback("INSERT INTO NoSuchTable2 (A) values (:Data0)", 1);
  Testing::DialogRecorder boxes;
  EXPECT_EQ(form_->ExecSQLText(kNullKey, query_), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes.boxes[0].text, "NoSuchTable2")) << boxes.boxes[0].text;
  EXPECT_FALSE(Contains(boxes.boxes[0].text, "null")) << boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(boxes.boxes[0].cursorWhileShown, crHourGlass);
  EXPECT_EQ(SqlOf(*form_), "INSERT INTO NoSuchTable2 (A) values (:Data0)");
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_TRUE(FallbackEmpty(*form_));
}

// Any failure but a NULL key shows the statement's own error, and the
// fallback insert does not run, even where it would succeed.
TEST_P(StatementExec, OtherFailuresShowTheirOwnErrorAndRunNoFallback) {
  db_->Exec("INSERT INTO Table1 (SEQNUM, CODE) VALUES (2147483647, 'top')");
  db_->Exec("DELETE FROM Table1 WHERE SEQNUM = 1");
  const std::vector<std::string> statements = {
      "INSERT INTO NoSuchTable1 (A) VALUES (1)",
      // The maximum plus one leaves the key's 32 bits.
      "INSERT INTO Table1(SEQNUM,CODE) select Max(SEQNUM) + 1,'next' from Table1",
  };
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement);
    const std::string expected = ErrorOf(statement);
    SetFallback("INSERT INTO Table1 (SEQNUM, CODE) values (:Data0, 'fallback')", 1);
    Testing::DialogRecorder boxes;
    EXPECT_EQ(form_->ExecSQLText(statement, query_), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, expected);
    EXPECT_EQ(SqlOf(*form_), statement);
    EXPECT_EQ(form_->Tries(), 1);
    EXPECT_EQ(Count("SEQNUM = 1 or CODE in ('fallback', 'next')"), 0);
    EXPECT_TRUE(FallbackEmpty(*form_));
  }
}

// A generated key that another user took first: the same statement runs
// again, a bounded number of times, and only the last failure is shown.
TEST_P(StatementExec, TakenKeyRunsTheStatementAgain) {
  struct Case {
    std::string name, statement;
    int tries;
    bool stored;
  };
  std::vector<Case> cases = {
      {"taken every time", "INSERT INTO Table1 (SEQNUM, CODE) VALUES (1, 'again')",
       TDynSQLClass::kKeyTries, false},
  };
  if (GetParam() == Engine::PostgreSQL) {
    // A sequence, unlike the failed statements, counts every try: the key
    // is taken twice, then free.
    db_->Exec("CREATE SEQUENCE Tries");
    cases.push_back({"free at the third try",
                     "INSERT INTO Table1 (SEQNUM, CODE) select CASE WHEN nextval('Tries') < 3 THEN 1 "
                     "ELSE 100 END, 'again'",
                     3, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFallback("INSERT INTO Table1 (SEQNUM, CODE) values (:Data0 + 200, 'fallback')", 1);
    Testing::DialogRecorder boxes;
    EXPECT_EQ(form_->ExecSQLText(c.statement, query_), c.stored ? 1 : 0);
    EXPECT_EQ(form_->Tries(), c.tries);
    EXPECT_EQ(boxes.boxes.size(), c.stored ? 0u : 1u);
    if (!c.stored && !boxes.boxes.empty()) {
      EXPECT_EQ(boxes.boxes[0].text, ErrorOf(c.statement));
    }
    EXPECT_EQ(Count("CODE = 'again'"), c.stored ? 1 : 0);
    EXPECT_EQ(Count("CODE = 'fallback'"), 0);
  }
}

// An Add of the form, whose key is the largest plus one: a violation on
// that key (here a trigger takes it first, every time) is tried again; one
// on another column would fail the same way each time, so it is shown at
// once.
TEST_P(StatementExec, OnlyAViolationOnTheGeneratedKeyIsTriedAgain) {
  db_->Exec("CREATE UNIQUE INDEX Table1Code ON Table1 (CODE)");
  if (GetParam() == Engine::PostgreSQL) {
    db_->Exec("CREATE FUNCTION TakeFirst() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
              "IF NEW.CODE = 'TAKEN' THEN NEW.SEQNUM := 1; END IF; RETURN NEW; END $$");
    db_->Exec("CREATE TRIGGER Table1TakeFirst BEFORE INSERT ON Table1 FOR EACH ROW EXECUTE FUNCTION TakeFirst()");
  } else {
    // The trigger's row goes with the failed statement.
    db_->Exec("CREATE TRIGGER Table1TakeFirst BEFORE INSERT ON Table1 WHEN NEW.CODE = 'TAKEN' BEGIN "
              "INSERT INTO Table1 (SEQNUM, CODE) VALUES (NEW.SEQNUM, NULL); END");
  }
  struct Case {
    const char* code;
    int tries;
    const char* named;  // what the message names
  };
  const Case cases[] = {{"TAKEN", TDynSQLClass::kKeyTries, "SEQNUM"}, {"WID-01", 1, "CODE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fill(*form_, "", c.code, "again");
    Testing::DialogRecorder boxes;
    EXPECT_FALSE(form_->ExecAddUpdate(nullptr, "&Add"));
    EXPECT_EQ(form_->Tries(), c.tries);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes.boxes[0].text, c.named)) << boxes.boxes[0].text;
    EXPECT_EQ(Count("DESCRIPTION = 'again'"), 0);
  }
}

TEST_P(StatementExec, OtherExceptionPassesOutAfterTheCursorAndStateAreReset) {
  // Two parameters counted, one in the text: binding the second fails with
  // the list error, which is not a database error.
  SetFallback("INSERT INTO Table1 (SEQNUM) values (:Data0)", 2);
  Testing::DialogRecorder boxes;
  EXPECT_THROW(form_->ExecSQLText(kNullKey, query_), EListError);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_TRUE(FallbackEmpty(*form_));
  EXPECT_EQ(Count("1 = 1"), 6);
}

INSTANTIATE_TEST_SUITE_P(Engines, StatementExec, vornik_test::AllEngines(), vornik_test::EngineName);

// ---- message 1124 ----

TEST(StatementMessage, ShowsItsTextInAnInformationBox) {
  auto form = SampleForm("ParmBuild");
  const std::string longText = std::string(250, 'a') + "äöüßéèêëï";  // 259 characters
  struct Case {
    std::string name, text, shown;
  };
  const std::vector<Case> cases = {
      {"a text", "Row saved.", "Row saved."},
      {"over 255 characters", longText, std::string(250, 'a') + "äöüßé"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::DialogRecorder boxes;
    form->Perform(WM_DYNSQL, 0, reinterpret_cast<std::intptr_t>(c.text.c_str()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.shown);
    EXPECT_EQ(boxes.boxes[0].type, mtInformation);
    EXPECT_EQ(boxes.boxes[0].buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(boxes.boxes[0].helpContext, 0);
  }
}

TEST(StatementMessage, ZeroParameterShowsNothing) {
  auto form = SampleForm("ParmBuild");
  Testing::DialogRecorder boxes;
  EXPECT_EQ(form->Perform(WM_DYNSQL, 0, 0), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
