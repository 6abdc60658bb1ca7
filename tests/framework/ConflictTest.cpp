// Update and Delete over a row that another connection changed after the
// form showed it: one table of cases on SQLite and PostgreSQL, then each
// answer of the conflict box, checked in the database and in the boxes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/db/TestDatabases.h"
#include "tests/framework/Fixture.h"

using namespace fixture;
using vornik_test::Engine;
using vornik_test::TestDatabase;

namespace {

using Row = std::vector<std::string>;

// Compared with the whole text of the box, so the framework's wording has to match it exactly.
const char* const kNoRow = "No row matches the key; nothing was changed.";
// Table and columns come in the spelling of the control texts, with no space after the comma
// between assignments. SqlOf joins SQL lines with line breaks, so a match also means the statement
// sits on one line. SEQNUM, the key, stands only in the WHERE.
const char* const kStatement = "UPDATE TABLE1 SET CODE = 'BOL-03',DESCRIPTION = 'Mine' WHERE SEQNUM = 3";

struct Case {
  const char* name;
  const char* before;  // on the other connection, before the row is shown ("" for none)
  const char* other;   // the other connection's change after it was shown
  // Expects the conflict box, which the test answers with Cancel. No case sets this together with
  // gone; with both false the Update has to write.
  bool conflict;
  // Expects the plain kNoRow box and no conflict box, because there is no current row to compare
  // with.
  bool gone;
};

// The tests address these by index, and ConflictAnswer is tied to index 0. In each conflict case
// CODE is the column that changed, which the fixed Changed flags in the test body rely on.
const Case kCases[] = {
    {"shown column changed", "", "UPDATE Table1 SET CODE = 'OTHER' WHERE SEQNUM = 3", true, false},
    {"column the form does not show changed", "ALTER TABLE Table1 ADD COLUMN NOTE VARCHAR(20)",
     "UPDATE Table1 SET NOTE = 'theirs' WHERE SEQNUM = 3", false, false},
    {"row deleted", "", "DELETE FROM Table1 WHERE SEQNUM = 3", false, true},
    {"changed and back to the same values", "",
     "UPDATE Table1 SET CODE = 'X' WHERE SEQNUM = 3;UPDATE Table1 SET CODE = 'BOL-03' WHERE SEQNUM = 3", false,
     false},
    {"NULL to empty text", "UPDATE Table1 SET CODE = NULL WHERE SEQNUM = 3",
     "UPDATE Table1 SET CODE = '' WHERE SEQNUM = 3", true, false},
    {"empty text to NULL", "UPDATE Table1 SET CODE = '' WHERE SEQNUM = 3",
     "UPDATE Table1 SET CODE = NULL WHERE SEQNUM = 3", true, false},
};

// Plays two users on one database: db_ is the other connection, form_ the user whose boxes may be
// out of date. The parameter is the engine and an index into kCases.
class ConflictCheck : public ::testing::TestWithParam<std::tuple<Engine, int>> {
 protected:
  void SetUp() override {
    // Without a database the test is skipped here, and the body, which uses db_ unchecked, does
    // not run.
    db_ = TestDatabase::Create(std::get<0>(GetParam()));
    if (!db_) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  // The form has its own connection to the database, so it goes before db_ does.
  void TearDown() override { form_.reset(); }
  // Runs statements separated by semicolons, one Exec each. For "A;B" the first end is 1, then
  // find gives npos and min cuts it to the size, 3. A semicolon inside a quoted value would split
  // it too.
  void Other(const std::string& statements) {
    std::size_t from = 0;
    while (from < statements.size()) {
      const std::size_t end = std::min(statements.find(';', from), statements.size());
      db_->Exec(statements.substr(from, end - from));
      from = end + 1;
    }
  }
  // The form shows row 3 as a list would: its values set by the program.
  TFixtureForm& Show() {
    // Each call builds a new form and destroys the former one, so a reference from an earlier Show
    // is no longer valid. Row 3 must exist, since the row is indexed without a check.
    form_ = SampleForm("ParmBuild", true);
    const Row row = RowOf();
    Fill(*form_, row[0], row[1], row[2]);
    return *form_;
  }
  Row RowOf() {
    const auto rows = db_->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 where SEQNUM = 3");
    return rows.empty() ? Row{} : rows[0];
  }
  // Gives "1" for a NULL CODE and "0" otherwise, also when the row is gone. It tells NULL from
  // empty text without depending on how Rows spells NULL.
  std::string CodeIsNull() { return db_->Rows("select count(*) from Table1 where SEQNUM = 3 and CODE is null")[0][0]; }
  Row Boxes() { return {TextOf(*form_, "Edit1"), TextOf(*form_, "Edit2"), TextOf(*form_, "Edit3")}; }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<TFixtureForm> form_;
};

TEST_P(ConflictCheck, UpdateOverARowChangedAfterItWasShown) {
  const Case& c = kCases[std::get<1>(GetParam())];
  // The order matters: this prepares the row, Show takes it as seen, and only then does the other
  // connection change it. A change made before Show would be part of what the form saw.
  if (*c.before) Other(c.before);
  TFixtureForm& form = Show();
  Other(c.other);
  const Row theirs = RowOf();
  const std::string theirNull = theirs.empty() ? "" : CodeIsNull();
  SetText(form, "Edit3", "Mine");
  // Taken after typing and before the Update, so that a cancelled Update can be shown to keep
  // "Mine" in Edit3.
  const Row typed = Boxes();
  Testing::DialogRecorder boxes;
  boxes.conflictAnswer = TConflictChoice::Cancel;
  const bool wrote = form.ExecAddUpdate(nullptr, "&Update");
  if (c.gone) {
    EXPECT_FALSE(wrote);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, kNoRow);
    EXPECT_TRUE(boxes.conflicts.empty());
    EXPECT_TRUE(RowOf().empty());
    return;
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(boxes.conflicts.size(), c.conflict ? 1u : 0u);
  EXPECT_EQ(wrote, !c.conflict);
  if (c.conflict) {
    // Cancelled: nothing written, the typed row stays.
    EXPECT_EQ(RowOf(), theirs);
    EXPECT_EQ(CodeIsNull(), theirNull);
    EXPECT_EQ(Boxes(), typed);
    const TConflict& shown = boxes.conflicts[0].conflict;
    EXPECT_TRUE(shown.Seen);
    EXPECT_EQ(shown.Columns, (std::vector<std::string>{"SEQNUM", "CODE", "DESCRIPTION"}));
    // The flags compare the row as seen with the row now. The user's own edit of DESCRIPTION is
    // therefore not marked.
    EXPECT_EQ(shown.Changed, (std::vector<bool>{false, true, false}));
    // Holds for the NULL and empty text cases too, so the conflict record keeps those two apart.
    EXPECT_NE(shown.AsSeen[1], shown.Now[1]);
  } else {
    EXPECT_EQ(RowOf()[2], "Mine");
    // The statement is exactly the one the form sends without the check.
    if (*c.before == '\0') {
      EXPECT_EQ(SqlOf(form), kStatement);
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "row deleted" becomes
// "row_deleted" after the engine's name.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Engine, int>>& info) {
  std::string name = vornik_test::EngineName({std::get<0>(info.param), info.index}) + "_";
  for (const char* ch = kCases[std::get<1>(info.param)].name; *ch; ++ch)
    name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
  return name;
}

// Two engines times six cases give twelve tests; a new row in kCases is picked up through
// std::size.
INSTANTIATE_TEST_SUITE_P(Cases, ConflictCheck,
                         ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                                            ::testing::Range(0, static_cast<int>(std::size(kCases)))),
                         CaseName);

// ---- the answers ----

class ConflictAnswer : public ConflictCheck {};

// The blocks share one database row and run in order, each starting from what the one before left
// or from an explicit reset.
TEST_P(ConflictAnswer, KeepMineTakeTheirsAndCancel) {
  const char* theirChange = "UPDATE Table1 SET CODE = 'OTHER' WHERE SEQNUM = 3";
  {
    SCOPED_TRACE("keep mine");
    TFixtureForm& form = Show();
    Other(theirChange);
    SetText(form, "Edit3", "Mine");
    Testing::DialogRecorder boxes;
    boxes.conflictAnswer = TConflictChoice::KeepMine;
    EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Update"));
    ASSERT_EQ(boxes.conflicts.size(), 1u);
    EXPECT_EQ(boxes.conflicts[0].texts.buttons, (std::vector<std::string>{"Keep mine", "Take theirs", "Cancel"}));
    // The other user's CODE is overwritten as well: the statement sets every non-key column from
    // the boxes, not just the edited one.
    EXPECT_EQ(RowOf(), (Row{"3", "BOL-03", "Mine"}));
    EXPECT_EQ(SqlOf(form), kStatement);
    // The row as written is the row kept: a second Update needs no box.
    EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Update"));
    EXPECT_EQ(boxes.conflicts.size(), 1u);
  }
  // Restores the description, so that the next block again shows a row that differs from the typed
  // "Mine".
  db_->Exec("UPDATE Table1 SET CODE = 'BOL-03', DESCRIPTION = 'Bolts' WHERE SEQNUM = 3");
  {
    SCOPED_TRACE("keep mine, changed again while the box was open");
    TFixtureForm& form = Show();
    Other(theirChange);
    SetText(form, "Edit3", "Mine");
    Testing::DialogRecorder boxes;
    boxes.conflictAnswer = TConflictChoice::KeepMine;
    int shown = 0;
    boxes.onConflict = [&](const Testing::RecordedConflict&) {
      // Only the first box triggers a change. Changing the row at every box would give each retry
      // a new conflict and the Update would not end.
      if (++shown == 1) db_->Exec("UPDATE Table1 SET DESCRIPTION = 'Third' WHERE SEQNUM = 3");
    };
    EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Update"));
    ASSERT_EQ(boxes.conflicts.size(), 2u);
    // Keep mine accepts only the row the box displayed. The first box goes from BOL-03/Bolts to
    // OTHER/Bolts; after 'Third' is written, the second starts from OTHER/Bolts.
    EXPECT_EQ(boxes.conflicts[1].conflict.AsSeen, boxes.conflicts[0].conflict.Now);
    EXPECT_EQ(RowOf(), (Row{"3", "BOL-03", "Mine"}));
  }
  db_->Exec("UPDATE Table1 SET CODE = 'BOL-03', DESCRIPTION = 'Bolts' WHERE SEQNUM = 3");
  {
    SCOPED_TRACE("take theirs");
    TFixtureForm& form = Show();
    Other(theirChange);
    SetText(form, "Edit3", "Mine");
    Testing::DialogRecorder boxes;
    boxes.conflictAnswer = TConflictChoice::TakeTheirs;
    // False because nothing was written, although the boxes were refilled and the typed "Mine" was
    // dropped.
    EXPECT_FALSE(form.ExecAddUpdate(nullptr, "&Update"));
    EXPECT_EQ(RowOf(), (Row{"3", "OTHER", "Bolts"}));
    EXPECT_EQ(Boxes(), (Row{"3", "OTHER", "Bolts"}));
    // Their row is now the row kept.
    SetText(form, "Edit3", "After");
    EXPECT_TRUE(form.ExecAddUpdate(nullptr, "&Update"));
    EXPECT_EQ(boxes.conflicts.size(), 1u);
    EXPECT_EQ(RowOf(), (Row{"3", "OTHER", "After"}));
  }
  {
    SCOPED_TRACE("delete: cancel, then delete anyway");
    TFixtureForm& form = Show();
    // No reset comes before this block: the row is still OTHER/After from the last Update, and
    // that is what the form shows.
    Other("UPDATE Table1 SET DESCRIPTION = 'Changed' WHERE SEQNUM = 3");
    Testing::DialogRecorder boxes;
    boxes.conflictAnswer = TConflictChoice::Cancel;
    EXPECT_FALSE(form.ExecDelete(nullptr));
    ASSERT_EQ(boxes.conflicts.size(), 1u);
    EXPECT_TRUE(boxes.conflicts[0].conflict.IsDelete);
    EXPECT_EQ(boxes.conflicts[0].texts.buttons, (std::vector<std::string>{"Delete anyway", "Cancel"}));
    EXPECT_EQ(RowOf(), (Row{"3", "OTHER", "Changed"}));
    EXPECT_EQ(Boxes(), (Row{"3", "OTHER", "After"}));
    // For a delete, KeepMine is the answer behind the "Delete anyway" button.
    boxes.conflictAnswer = TConflictChoice::KeepMine;
    EXPECT_TRUE(form.ExecDelete(nullptr));
    EXPECT_TRUE(RowOf().empty());
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ConflictAnswer,
                         ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                                            ::testing::Values(0)),
                         CaseName);

}  // namespace
