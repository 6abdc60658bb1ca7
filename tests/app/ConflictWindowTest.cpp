// Another user changes the row that a window shows while its user types:
// through the real windows on both engines, the conflict box's texts, its
// answers and the typed row kept; the real box closed by Escape.
#include <fstream>

#include "AppFixture.h"
#include "FormGenerator.h"
#include "tests/support/TempFolder.h"
#include "TableEditor.h"
#include "VornikpMain.h"

namespace app_test {
namespace {

using Texts = std::vector<std::string>;

// Same order as the cells of each row that the tests expect below: the column's name, then the
// value first shown, the value now stored and the value typed.
const Texts kHeaders = {"Column", "As you saw it", "Now in the database", "Yours"};
const char* const kTitle = "The row was changed by someone else";

// Each test runs once per pair of engine and window, taken from the tuple. The tests reach the
// window through Editor, so one body serves both forms.
class ConflictWindowTest : public ::testing::TestWithParam<std::tuple<Engine, Window>>, protected AppTestBase {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before any window exists. TearDown still runs then, and StopAll
    // copes because it deletes null form pointers and resets an empty db.
    if (!StartDatabase(std::get<0>(GetParam()))) GTEST_SKIP() << vornik_test::kNoPostgres;
    StartWindows();
  }
  void TearDown() override { StopAll(); }
  // Needs the windows started, since Editor::Of copies the control pointers out of the form
  // global. Item 2 counts from zero in the list by description: Bolts, Cables, Gadgets.
  Editor Shown() {
    Editor e = Editor::Of(std::get<1>(GetParam()));
    EXPECT_TRUE(Testing::Activate(*e.form));
    Testing::ClickItem(*e.ListBox1, 2);  // Gadgets, key 2
    return e;
  }
};

TEST_P(ConflictWindowTest, AChangedRowAsksAndCancelKeepsTheTypedRow) {
  Editor e = Shown();
  Retype(*e.form, *e.Edit3, "Gadgets, mine");
  // The other session writes only after the row was shown and edited, so the window still holds
  // GAD-02 while the table holds THEIRS.
  SecondSession other("OTHER");
  other.Exec("UPDATE Table1 SET CODE = 'THEIRS' WHERE SEQNUM = 2");
  const Texts typed = e.Shown();
  boxes.conflictAnswer = TConflictChoice::Cancel;  // as Escape
  Testing::Click(*e.AddUpdate);
  // Fatal on failure, because conflicts[0] is read next.
  ASSERT_EQ(boxes.conflicts.size(), 1u);
  const TConflictTexts& t = boxes.conflicts[0].texts;
  EXPECT_EQ(t.title, kTitle);
  EXPECT_EQ(t.text, "Someone else changed this row after it was shown here. Nothing has been written yet.");
  EXPECT_EQ(t.headers, kHeaders);
  EXPECT_EQ(t.buttons, (Texts{"Keep mine", "Take theirs", "Cancel"}));
  // Only CODE is marked, as its shown and stored values differ (GAD-02, THEIRS). DESCRIPTION
  // differs only by the user's own typing, which does not count as a change by someone else.
  EXPECT_EQ(t.rows, (std::vector<Texts>{{"SEQNUM", "2", "2", "2"},
                                        {"CODE (changed)", "GAD-02", "THEIRS", "GAD-02"},
                                        {"DESCRIPTION", "Gadgets", "Gadgets", "Gadgets, mine"}}));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(db->Rows("select CODE, DESCRIPTION from Table1 where SEQNUM = 2"), (Rows{{"THEIRS", "Gadgets"}}));
  EXPECT_EQ(e.Shown(), typed);
  EXPECT_EQ(e.AddUpdate->Caption(), "&Update");

  // Take theirs: the boxes show the row as it is now, and nothing is written.
  boxes.conflictAnswer = TConflictChoice::TakeTheirs;
  // Nothing is retyped: Cancel kept the typed row and wrote nothing, so the same conflict is met
  // again and the count goes from 1 to 2.
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(boxes.conflicts.size(), 2u);
  EXPECT_EQ(e.Shown(), (Texts{"2", "THEIRS", "Gadgets"}));
  EXPECT_EQ(db->Rows("select CODE, DESCRIPTION from Table1 where SEQNUM = 2"), (Rows{{"THEIRS", "Gadgets"}}));
}

TEST_P(ConflictWindowTest, AnUnchangedRowIsWrittenWithoutABox) {
  Editor e = Shown();
  Retype(*e.form, *e.Edit3, "Gadgets, mine");
  SecondSession other("OTHER");
  // The change is in the same table but in row 4, so a check that looked at the table as a whole
  // would wrongly ask here.
  other.Exec("UPDATE Table1 SET CODE = 'THEIRS' WHERE SEQNUM = 4");  // another row
  Testing::Click(*e.AddUpdate);
  EXPECT_TRUE(boxes.conflicts.empty());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(db->Rows("select DESCRIPTION from Table1 where SEQNUM = 2"), (Rows{{"Gadgets, mine"}}));
}

TEST_P(ConflictWindowTest, TheRealBoxClosedByEscapeWritesNothing) {
  Editor e = Shown();
  Retype(*e.form, *e.Edit3, "Gadgets, mine");
  SecondSession other("OTHER");
  other.Exec("UPDATE Table1 SET CODE = NULL WHERE SEQNUM = 2");
  const Texts typed = e.Shown();
  Testing::RealConflictBox seen;
  // Set before the click, because the callback fills `seen` while Click is running; Escape is the
  // key that closes the box.
  Testing::OnNextConflictBox([&](const Testing::RealConflictBox& b) { seen = b; }, "Escape");
  // Without the recorder the click opens the real box. The recorder is put back straight after, so
  // that later dialogs are recorded again.
  SetDialogService(nullptr);
  Testing::Click(*e.AddUpdate);
  SetDialogService(&boxes);
  EXPECT_EQ(seen.title, kTitle);
  EXPECT_EQ(seen.buttons, (Texts{"Keep mine", "Take theirs", "Cancel"}));
  ASSERT_EQ(seen.cells.size(), 3u);
  EXPECT_EQ(seen.cells[1], (Texts{"CODE (changed)", "GAD-02", "(no value)", "GAD-02"}));
  EXPECT_EQ(e.Shown(), typed);
  EXPECT_EQ(db->Rows("select DESCRIPTION from Table1 where SEQNUM = 2"), (Rows{{"Gadgets"}}));
}

INSTANTIATE_TEST_SUITE_P(Windows, ConflictWindowTest,
                         ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                                            ::testing::Values(Window::Form2, Window::Form1)));

// A key typed into the callback window names a row that was never shown.
class TypedKeyTest : public ::testing::TestWithParam<Engine>, protected AppTestBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(GetParam())) GTEST_SKIP() << vornik_test::kNoPostgres;
    StartWindows();
  }
  void TearDown() override { StopAll(); }
};

// No list item is clicked, so the window has no earlier values for row 5. The "as you saw it" cell
// is then empty, and CODE counts as changed against the stored SPR-05.
TEST_P(TypedKeyTest, ARowNeverShownAsksWithNothingSeen) {
  ASSERT_TRUE(Testing::Activate(*Form1));
  Retype(*Form1, *Form1->Edit1, "5");
  Retype(*Form1, *Form1->Edit2, "NEW-05");
  boxes.conflictAnswer = TConflictChoice::Cancel;
  Testing::Click(*Form1->AddUpdate);
  ASSERT_EQ(boxes.conflicts.size(), 1u);
  EXPECT_FALSE(boxes.conflicts[0].conflict.Seen);
  EXPECT_EQ(boxes.conflicts[0].texts.rows[1], (Texts{"CODE (changed)", "", "SPR-05", "NEW-05"}));
  EXPECT_EQ(db->Rows("select CODE from Table1 where SEQNUM = 5"), (Rows{{"SPR-05"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, TypedKeyTest, vornik_test::AllEngines(), vornik_test::EngineName);

// The generated editor: its key box takes no typing in browse mode, and an
// Update over a row that another user changed asks.
class GeneratedConflictTest : public GeneratedEditorTest {
 protected:
  // A member of the fixture, so the folder outlives TearDown, which deletes the editor built from
  // the file in it.
  vornik_test::TempFolder folder_{"vornik-conflict"};
};

TEST_P(GeneratedConflictTest, TheKeyIsReadOnlyInBrowseModeAndAChangedRowAsks) {
  const std::string path = (folder_ / "editor.form").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before VornikpCreateEditor is given its path.
  std::ofstream(path) << GenerateEditorDesign("TEST_DB", "Table1").text;
  VornikpCreateEditor(path);
  Testing::ProcessEvents();
  TableEditor->Show();
  ASSERT_TRUE(Testing::Activate(*TableEditor));
  // Looks the box up by name at each call, so TableEditor must exist and n must name one of its
  // edit boxes: the result is dereferenced at once.
  auto box = [](int n) -> TEdit& { return *dynamic_cast<TEdit*>(TableEditor->FindComponent("Edit" + std::to_string(n))); };
  Testing::ClickItem(*TableEditor->ListBox1, 2);  // Gadgets, key 2
  ASSERT_EQ(box(1).Text(), "2");
  EXPECT_TRUE(box(1).ReadOnly());
  Retype(*TableEditor, box(3), "Gadgets, mine");
  SecondSession other("OTHER");
  other.Exec("UPDATE Table1 SET CODE = 'THEIRS' WHERE SEQNUM = 2");
  boxes.conflictAnswer = TConflictChoice::KeepMine;
  Testing::Click(*TableEditor->AddUpdate);
  ASSERT_EQ(boxes.conflicts.size(), 1u);
  // One flag per column, in the order SEQNUM, CODE, DESCRIPTION. The last stays false although the
  // user typed there, since the flags compare the shown row with the stored one.
  EXPECT_EQ(boxes.conflicts[0].conflict.Changed, (std::vector<bool>{false, true, false}));
  // A generated editor sets only the column that the user changed.
  EXPECT_EQ(db->Rows("select CODE, DESCRIPTION from Table1 where SEQNUM = 2"), (Rows{{"THEIRS", "Gadgets, mine"}}));
  // With the update done, this click leaves browse mode for a new row, whose key has to be typed.
  Testing::Click(*TableEditor->NewCancel);
  EXPECT_FALSE(box(1).ReadOnly());
}

INSTANTIATE_TEST_SUITE_P(Engines, GeneratedConflictTest, vornik_test::AllEngines(), vornik_test::EngineName);

}  // namespace
}  // namespace app_test
