// INSERT, UPDATE and DELETE run for real: one table of cases over SQLite
// and PostgreSQL, in both build modes, through the sample forms' columns.

#include <gtest/gtest.h>

#include <tuple>

#include "tests/db/TestDatabases.h"
#include "tests/framework/Fixture.h"

using namespace fixture;
using vornik_test::Engine;
using vornik_test::TestDatabase;

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// The form's own message, not a database error: the statement ran without being refused but
// matched no row. The text is compared exactly, so it must stay equal to the one the form shows.
const char* const kNoRow = "No row matches the key; nothing was changed.";

// Each test runs once per pair of engine and build mode. SetUp makes the database, the test opens
// a connected form through Form(), types values with Fill and presses a button through
// ExecAddUpdate or ExecDelete. The outcome is then read back past the form, straight from db_, so
// a form that only claims success is caught.
class StatementRun : public ::testing::TestWithParam<std::tuple<Engine, std::string>> {
 protected:
  void SetUp() override {
    db_ = TestDatabase::Create(std::get<0>(GetParam()));
    // Skipping here ends SetUp, and gtest then leaves out the test body but still calls TearDown.
    // form_ is null at that point, which reset() accepts.
    if (!db_) GTEST_SKIP() << vornik_test::kNoPostgres;
    mode_ = std::get<1>(GetParam());
    // The statement texts are compared character for character, so the table name needs the
    // spelling that this mode's sample columns use.
    table_ = mode_ == "ParmBuild" ? "TABLE1" : "Table1";
  }
  // The form holds an open connection, so it is destroyed here, while db_ still exists.
  void TearDown() override { form_.reset(); }

  // Replaces the form of an earlier call, so a reference returned before is then dangling.
  // ExpectKept and ExpectCleared read form_ and need this call first.
  TFixtureForm& Form(const std::string& descriptionClass = "TEdit") {
    form_ = SampleForm(mode_, true, descriptionClass);
    return *form_;
  }
  // The fixed order lets a test compare the whole table before and after a statement with one
  // EXPECT_EQ.
  Rows All() { return db_->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM"); }
  // Gives an empty Row when no row has the key, which the tests use to show that a row is gone or
  // was never made.
  Row RowOf(int key) {
    const Rows rows = db_->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 where SEQNUM = " +
                                std::to_string(key));
    return rows.empty() ? Row{} : rows[0];
  }
  // Gives the database's own message for a statement. Comparing the form's box with it avoids
  // writing down wording that differs between SQLite and PostgreSQL.
  std::string ErrorOf(const std::string& statement) { return db_->ErrorOf(statement); }
  void ExpectKept(const std::string& key, const std::string& code, const std::string& description) {
    EXPECT_EQ(TextOf(*form_, "Edit1"), key);
    EXPECT_EQ(TextOf(*form_, "Edit2"), code);
    EXPECT_EQ(TextOf(*form_, "Edit3"), description);
  }
  void ExpectCleared() { ExpectKept("", "", ""); }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<TFixtureForm> form_;
  std::string mode_, table_;
};

TEST_P(StatementRun, GeneratedKeyOnEmptyTableComesFromTheFallback) {
  db_->Exec("DELETE FROM Table1");
  // On an empty table the maximum is NULL, so the generated statement is
  // refused (the key may not be NULL) and only the fallback can insert.
  EXPECT_THROW(db_->Exec("INSERT INTO " + table_ +
                         "(SEQNUM,CODE,DESCRIPTION) select Max(SEQNUM) + 1,'A1','x' from " + table_),
               EDatabaseError);
  TFixtureForm& form = Form();
  Testing::DialogRecorder boxes;
  Fill(form, "", "A1", "Kid's kite");
  EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Add"));
  // The refusal of the generated statement must stay silent here, because the fallback then
  // succeeds.
  EXPECT_TRUE(boxes.boxes.empty());
  // The key is 1 because the fallback supplies it as a parameter instead of computing NULL + 1.
  EXPECT_EQ(All(), (Rows{{"1", "A1", "Kid's kite"}}));
  ExpectCleared();
  // The fallback's lists, count and text are state of the form, and they must be gone before the
  // next insert builds its own.
  EXPECT_TRUE(FallbackEmpty(form));
  // With a row in the table the generated statement itself runs.
  Fill(form, "", "B2", "second");
  EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Add"));
  EXPECT_TRUE(boxes.boxes.empty());
  // The maximum is now 1, so the statement computes 1 + 1 = 2 by itself.
  EXPECT_EQ(RowOf(2), (Row{"2", "B2", "second"}));
}

TEST_P(StatementRun, GeneratedKeyOnFilledTableIsMaximumPlusOne) {
  TFixtureForm& form = Form();
  Testing::DialogRecorder boxes;
  Fill(form, "99", "A1", "Kid's kite");  // the key box is not read
  EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Add"));
  EXPECT_TRUE(boxes.boxes.empty());
  // The table starts with six rows whose highest key is 6, so the new key is 6 + 1 = 7 and the row
  // count becomes 7.
  EXPECT_EQ(RowOf(7), (Row{"7", "A1", "Kid's kite"}));
  EXPECT_EQ(All().size(), 7u);
  EXPECT_TRUE(RowOf(99).empty());
  ExpectCleared();
}

TEST_P(StatementRun, UpdateChangesTheRowAndKeepsTheControls) {
  TFixtureForm& form = Form();
  Testing::DialogRecorder boxes;
  Fill(form, "3", "A1", "Kid's kite");
  // The caption passed in selects the statement: "&Add" inserts and "&Update" updates.
  EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Update"));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(SqlOf(form),
            "UPDATE " + table_ + " SET CODE = 'A1',DESCRIPTION = 'Kid''s kite' WHERE SEQNUM = 3");
  // The apostrophe is doubled only in the SQL text; the stored value has a single one again.
  EXPECT_EQ(RowOf(3), (Row{"3", "A1", "Kid's kite"}));
  // An update leaves the typed values in place, unlike an insert or a delete, which empty the
  // three controls after success.
  ExpectKept("3", "A1", "Kid's kite");
  // An empty value stores NULL.
  Fill(form, "3", "", "no code");
  EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Update"));
  EXPECT_EQ(RowOf(3), (Row{"3", "", "no code"}));
  // Rows() shows NULL as an empty string, so the comparison above cannot tell the two apart.
  // Counting with "is null" proves that NULL was stored; the 1 also shows that no other row has an
  // empty CODE.
  EXPECT_EQ(db_->Rows("select count(*) from Table1 where CODE is null")[0][0], "1");
}

TEST_P(StatementRun, DeleteRemovesTheRowAndEmptiesTheControls) {
  TFixtureForm& form = Form();
  Testing::DialogRecorder boxes;
  Fill(form, "3", "BOL-03", "Bolts");
  EXPECT_TRUE(form.ExecDelete(nullptr));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(RowOf(3).empty());
  // Six rows less the deleted one. A condition wider than the key would leave fewer.
  EXPECT_EQ(All().size(), 5u);
  ExpectCleared();
}

TEST_P(StatementRun, RejectedStatementWithoutFallbackShowsOneBox) {
  TFixtureForm& form = Form();
  const Rows before = All();
  Testing::DialogRecorder boxes;
  // One character more than DESCRIPTION takes: the tests below store values of 50 characters,
  // while 51 are refused by both engines.
  const std::string tooLong(51, 'x');
  Fill(form, "3", "A1", tooLong);
  EXPECT_FALSE(form.ExecAddUpdate(nullptr, "&Update"));
  const std::string statement =
      "UPDATE " + table_ + " SET CODE = 'A1',DESCRIPTION = '" + tooLong + "' WHERE SEQNUM = 3";
  // The refused statement stays in the query, so its exact text can still be read after the
  // failure.
  EXPECT_EQ(SqlOf(form), statement);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The box must carry the database's message for this very statement, not a general text from the
  // form.
  EXPECT_EQ(boxes.boxes[0].text, ErrorOf(statement));
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(All(), before);
  ExpectKept("3", "A1", tooLong);
}

// A rejected generated-key INSERT shows its own error; the fallback insert
// does not run.
TEST_P(StatementRun, RejectedInsertShowsItsOwnError) {
  TFixtureForm& form = Form();
  const Rows before = All();
  Testing::DialogRecorder boxes;
  const std::string tooLong(51, 'x');
  Fill(form, "", "A1", tooLong);
  // This insert has a fallback, but the cause of the refusal is the length of DESCRIPTION, not a
  // NULL key. Running the fallback could not help and might replace the message the user needs.
  EXPECT_FALSE(form.ExecAddUpdate(nullptr, "&Add"));
  const std::string statement = "INSERT INTO " + table_ + "(SEQNUM,CODE,DESCRIPTION) select " +
                                "Max(SEQNUM) + 1,'A1','" + tooLong + "' from " + table_;
  EXPECT_EQ(SqlOf(form), statement);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, ErrorOf(statement));
  EXPECT_EQ(All(), before);
  ExpectKept("", "A1", tooLong);
  // The fallback state is dropped after a failed insert too, not only after a successful one.
  EXPECT_TRUE(FallbackEmpty(form));
}

TEST_P(StatementRun, KeyThatMatchesNoRowChangesNothing) {
  TFixtureForm& form = Form();
  const Rows before = All();
  // "99" is a key that no row has. The empty key becomes NULL in the statement, and "SEQNUM =
  // NULL" is never true in SQL. Both statements are valid and touch no rows, so the form itself
  // has to notice the zero count.
  for (const std::string key : {"99", ""}) {
    SCOPED_TRACE("key '" + key + "'");
    {
      Testing::DialogRecorder boxes;
      Fill(form, key, "A1", "typed");
      EXPECT_FALSE(form.ExecAddUpdate(nullptr, "&Update"));
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, kNoRow);
      EXPECT_EQ(boxes.boxes[0].type, mtError);
      ExpectKept(key, "A1", "typed");
    }
    {
      // A new recorder for the delete, so that its single box is counted apart from the update's.
      Testing::DialogRecorder boxes;
      EXPECT_FALSE(form.ExecDelete(nullptr));
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, kNoRow);
      ExpectKept(key, "A1", "typed");
    }
  }
  EXPECT_EQ(All(), before);
}

// Each value is stored exactly as typed, through the generated insert and
// through an update, and the row is then deleted by its key.
TEST_P(StatementRun, TypedValuesAreStoredExactly) {
  // Each value fits DESCRIPTION's 50 characters. The last has 25 + 25 = 50 characters but 75 bytes
  // in UTF-8, so it would fail if the length were counted in bytes. The 50 apostrophes become 100
  // in the SQL text and must come back as 50.
  const std::vector<std::string> values = {
      "Kid's kite",
      "ends with'",
      "'",
      "''",
      std::string(50, '\''),
      "back\\slash",
      "ends in a backslash\\",
      "\\'; DELETE FROM Table1; --",
      "x'); DELETE FROM Table1; --",
      "x' OR '1'='1",
      "Max(SEQNUM) + 1",
      "Max(",
      ":Data0 :Data1",
      "\"double\" quotes; %s %d ?",
      "Grüße – 日本語 🎉",
      std::string(25, 'A') + Repeat("é", 25),
  };
  TFixtureForm& form = Form();
  Testing::DialogRecorder boxes;
  // Six rows exist and nothing is deleted inside the loop, so each insert takes the next key: 7
  // for the first value, 22 for the sixteenth.
  int key = 6;
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    ++key;
    Fill(form, "", "c", v);
    ASSERT_TRUE(form.ExecAddUpdate(nullptr, "&Add"));
    EXPECT_EQ(RowOf(key), (Row{std::to_string(key), "c", v}));

    // CODE is shorter than DESCRIPTION, so a value of more than 20 characters is replaced by a
    // plain word there and tested in DESCRIPTION alone.
    const std::string code = CharCount(v) <= 20 ? v : "long";
    // The "u" makes the text differ from the inserted one, and cutting to 49 characters keeps the
    // total at 50 or less.
    Fill(form, std::to_string(key), code, "u" + CutToChars(v, 49));
    ASSERT_TRUE(form.ExecAddUpdate(nullptr, "&Update"));
    // The update keeps the controls, so Edit3 still holds the text that was sent and serves as the
    // expected value.
    EXPECT_EQ(RowOf(key), (Row{std::to_string(key), code, TextOf(form, "Edit3")}));
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(All().size(), 6 + values.size());
  for (int k = 7; k <= key; ++k) {
    // The delete uses the key alone, so empty code and description boxes do not stop it from
    // finding the row.
    Fill(form, std::to_string(k), "", "");
    EXPECT_TRUE(form.ExecDelete(nullptr));
  }
  EXPECT_EQ(All().size(), 6u);
  EXPECT_TRUE(boxes.boxes.empty());
}

// The fallback is prepared: placeholders and quotes inside typed values
// must stay text there too. Each value goes into an empty table, so that
// only the fallback can insert it.
TEST_P(StatementRun, ValuesOnTheFallbackPathStayValues) {
  // The values imitate the parameter marks and quoting forms that a database layer might look for
  // when it prepares a statement: names with a colon, question marks, numbered marks, brackets,
  // backquotes and casts. Only the key's own :Data0 may be bound.
  const std::vector<std::pair<std::string, std::string>> values = {
      {":Data0", "Max(SEQNUM) + 1', :Data1, '"},
      {"\\'", "x\\', :Data1) --"},
      {"? $1 :1", "'?', ?, $2"},
      {"[a] `b`", "\"c\" ::int [d'e]"},
  };
  TFixtureForm& form = Form();
  Testing::DialogRecorder boxes;
  for (const auto& [code, description] : values) {
    SCOPED_TRACE(code);
    // Emptying the table in each round makes the maximum NULL again, so every value takes the
    // fallback path and gets key 1.
    db_->Exec("DELETE FROM Table1");
    Fill(form, "", code, description);
    ASSERT_TRUE(form.ExecAddUpdate(nullptr, "&Add"));
    EXPECT_EQ(All(), (Rows{{"1", code, description}}));
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(StatementRun, MemoLineBreaksAreStoredExactly) {
  TFixtureForm& form = Form("TMemo");
  Testing::DialogRecorder boxes;
  const std::string text = "line 1\nline 2\n\n'line' 4";
  Fill(form, "", "memo", text);
  // Checks the memo alone first, so that a line break lost in the control is not mistaken for one
  // lost in the database.
  ASSERT_EQ(TextOf(form, "Edit3"), text);
  ASSERT_TRUE(form.ExecAddUpdate(nullptr, "&Add"));
  EXPECT_EQ(RowOf(7), (Row{"7", "memo", text}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(StatementRun, FullLengthValueReachesTheDatabaseWhole) {
  TFixtureForm& form = Form();
  const Rows before = All();
  Testing::DialogRecorder boxes;
  // 255 characters with the apostrophe last. If the text were cut anywhere on the way, the doubled
  // apostrophe or the closing quote would be lost and the statement would differ.
  const std::string value = std::string(254, 'y') + "'";
  Fill(form, "3", "A1", value);
  EXPECT_FALSE(form.ExecAddUpdate(nullptr, "&Update"));
  // The whole statement went to the database, which refused the length.
  const std::string statement = "UPDATE " + table_ + " SET CODE = 'A1',DESCRIPTION = '" +
                                std::string(254, 'y') + "''' WHERE SEQNUM = 3";
  EXPECT_EQ(SqlOf(form), statement);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, ErrorOf(statement));
  EXPECT_EQ(All(), before);
  ExpectKept("3", "A1", value);
}

// Builds names such as "SQLite_ParmBuild". gtest requires names that are unique and made of
// letters, digits and underscores, so a new mode's name must keep to that.
std::string Name(const ::testing::TestParamInfo<std::tuple<Engine, std::string>>& info) {
  return std::string(std::get<0>(info.param) == Engine::SQLite ? "SQLite" : "PostgreSQL") + "_" +
         std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(Engines, StatementRun,
                         ::testing::Combine(vornik_test::AllEngines(),
                                            ::testing::Values("ParmBuild", "DynBuild")),
                         Name);

// Columns described otherwise than in the sample forms.
class StatementColumns : public ::testing::TestWithParam<Engine> {};

// A number-typed column whose value is no number literal: the text is
// quoted, so it is stored as typed, and as a key it selects nothing.
TEST_P(StatementColumns, IsQuotedAndCannotWidenTheKey) {
  auto db = TestDatabase::Create(GetParam());
  if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
  std::string design = SampleDesign({.connected = true});
  // Only the type letters change; the table's columns still hold text. The form therefore treats
  // both columns as numbers while the database accepts any text in them.
  design = Replace(design, "\"1 TABLE1.CODE S\"", "\"1 TABLE1.CODE I\"");
  design = Replace(design, "\"1 TABLE1.DESCRIPTION S\"", "\"1 TABLE1.DESCRIPTION N\"");
  // The recorder must exist before the form is made, because the warning appears while the form
  // opens.
  Testing::DialogRecorder boxes;
  auto form = MakeFixtureForm(design, "ParmBuild");
  // The form opens with a warning that names both letters, and works on.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, mtWarning);
  EXPECT_NE(boxes.boxes[0].text.find("Edit2 (TABLE1.CODE)"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.find("Edit3 (TABLE1.DESCRIPTION)"), std::string::npos);
  boxes.boxes.clear();
  const std::vector<std::pair<std::string, std::string>> values = {
      {"1 OR 1=1", "0); DELETE FROM Table1; --"}, {"12abc", "1.2.3"}, {"0x10", "1e3"}, {"- 1", "--1"}};
  int key = 6;
  for (const auto& [code, description] : values) {
    SCOPED_TRACE(code);
    Fill(*form, "", code, description);
    ASSERT_TRUE(form->ExecAddUpdate(nullptr, "&Add"));
    ++key;
    // The text comes back as typed, which shows it went in quoted: "1e3" sent bare would be read
    // as the number 1000.
    EXPECT_EQ(db->Rows("select CODE, DESCRIPTION from Table1 where SEQNUM = " + std::to_string(key)),
              (Rows{{code, description}}));
  }
  EXPECT_TRUE(boxes.boxes.empty());

  const Rows before = db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM");
  // SEQNUM has the type letter I, and none of these texts is a whole number, so each goes out as
  // one quoted value, as in SEQNUM = '1 OR 1=1'. Sent bare, the first two would match every row.
  for (const std::string key : {"1 OR 1=1", "1 or SEQNUM > 0", "7; DELETE FROM Table1"}) {
    SCOPED_TRACE(key);
    Fill(*form, key, "changed", "");
    boxes.boxes.clear();
    // The database refuses the text as a number, or no row has it as key.
    EXPECT_FALSE(form->ExecAddUpdate(nullptr, "&Update"));
    // Engines may differ in the reason, a refused conversion or no matching row, so the count is
    // checked but not the text.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    boxes.boxes.clear();
    EXPECT_FALSE(form->ExecDelete(nullptr));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(TextOf(*form, "Edit1"), key);
  }
  EXPECT_EQ(db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM"), before);
}

// Without a key column the UPDATE and the DELETE have an empty condition:
// the database refuses them rather than change every row.
TEST_P(StatementColumns, StatementsWithoutKeyAreRefusedByTheDatabase) {
  auto db = TestDatabase::Create(GetParam());
  if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
  // Without P and MaxPlusOne, SEQNUM is an ordinary column: it moves into the SET list and nothing
  // is left for the condition.
  auto form = MakeFixtureForm(Replace(SampleDesign({.connected = true}),
                                      "\"1 TABLE1.SEQNUM I P MaxPlusOne\"", "\"1 TABLE1.SEQNUM I\""),
                              "ParmBuild");
  const Rows before = db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM");
  Testing::DialogRecorder boxes;
  Fill(*form, "3", "x", "y");
  EXPECT_FALSE(form->ExecAddUpdate(nullptr, "&Update"));
  // The text ends right after "WHERE ", which is a syntax error, so the row with key 3 is not
  // changed either.
  EXPECT_EQ(SqlOf(*form), "UPDATE TABLE1 SET SEQNUM = 3,CODE = 'x',DESCRIPTION = 'y' WHERE ");
  EXPECT_FALSE(form->ExecDelete(nullptr));
  EXPECT_EQ(SqlOf(*form), "DELETE FROM TABLE1 WHERE ");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM"), before);
  EXPECT_EQ(TextOf(*form, "Edit2"), "x");
}

// The parameter is the engine alone, since these tests change descriptor texts and so use
// ParmBuild only.
INSTANTIATE_TEST_SUITE_P(Engines, StatementColumns, vornik_test::AllEngines(),
                         vornik_test::EngineName);

}  // namespace
