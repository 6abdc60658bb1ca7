// End to end: both editor windows driven by clicks and typing, over SQLite
// and PostgreSQL, with the same cases for each window.
#include <cmath>

#include "AppFixture.h"

namespace app_test {
namespace {

using Param = std::tuple<Engine, Window>;

class EditorTest : public ::testing::TestWithParam<Param>, protected AppTestBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(std::get<0>(GetParam()))) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  void TearDown() override { StopAll(); }
  // Starts both windows and returns the one under test.
  Editor Start() {
    StartWindows();
    return Editor::Of(std::get<1>(GetParam()));
  }
  // Makes the window under test the one in front, as a user's click would.
  void Front(const Editor& e) { ASSERT_TRUE(Testing::Activate(*e.form)); }

  static void ExpectBrowseMode(const Editor& e) {
    EXPECT_EQ(e.NewCancel->Caption(), "&New");
    EXPECT_EQ(e.AddUpdate->Caption(), "&Update");
    EXPECT_TRUE(e.Delete->Enabled());
    EXPECT_TRUE(e.ListBox1->Enabled());
  }
  static void ExpectNewRecordMode(const Editor& e) {
    EXPECT_EQ(e.NewCancel->Caption(), "Canc&el");
    EXPECT_EQ(e.AddUpdate->Caption(), "&Add");
    EXPECT_FALSE(e.Delete->Enabled());
    EXPECT_FALSE(e.ListBox1->Enabled());
  }
};

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  return vornik_test::EngineName({std::get<0>(info.param), info.index}) + "_" +
         WindowName(std::get<1>(info.param));
}

TEST_P(EditorTest, StartsWithTheFirstRowByDescriptionSelectedAndShown) {
  Editor e = Start();
  EXPECT_EQ(e.Items(), Descriptions(kSampleByDescription));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 0);
  // The first row by description, and no descriptor text left in any box.
  EXPECT_EQ(e.Shown(), kSampleByDescription[0]);
  ExpectBrowseMode(e);
  EXPECT_TRUE(boxes.boxes.empty());
  // Form1 shows itself while it is created; Form2 waits for the message loop.
  EXPECT_TRUE(Testing::IsShownWithCaption(*Form1, "Vesk's SQL Demo 2"));
  EXPECT_FALSE(Form2->Visible());
}

TEST_P(EditorTest, ClickOnTheThirdItemShowsTheThirdRow) {
  Editor e = Start();
  Front(e);
  Testing::ClickItem(*e.ListBox1, 2);
  EXPECT_EQ(e.ListBox1->ItemIndex(), 2);
  EXPECT_EQ(e.Shown(), kSampleByDescription[2]);
  Testing::ClickItem(*e.ListBox1, 5);
  EXPECT_EQ(e.Shown(), kSampleByDescription[5]);
}

TEST_P(EditorTest, RowsWithTheSameDescriptionAreToldApartByPosition) {
  db->Exec("INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (9, 'GAD-09', 'Gadgets')");
  Editor e = Start();
  Front(e);
  Testing::ClickItem(*e.ListBox1, 2);
  const std::string first = e.Edit1->Text();
  Testing::ClickItem(*e.ListBox1, 3);
  const std::string second = e.Edit1->Text();
  EXPECT_EQ(e.Edit3->Text(), "Gadgets");
  EXPECT_NE(first, second);
  EXPECT_TRUE((first == "2" && second == "9") || (first == "9" && second == "2"))
      << first << ", " << second;
}

TEST_P(EditorTest, NewTwoAddsAndCancel) {
  Editor e = Start();
  Front(e);
  Testing::Click(*e.NewCancel);
  ExpectNewRecordMode(e);
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(e.Edit2->Focused());
  // Neither the list nor Delete takes a click in this mode.
  Testing::ClickItem(*e.ListBox1, 2);
  Testing::Click(*e.Delete);
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(TableByKey().size(), kSampleByDescription.size());

  const Rows added = {{"7", "ANV-07", "Anvils"}, {"8", "ZIP-08", "Zippers"}};
  Rows expected = TableByKey();
  for (const auto& row : added) {
    // Whatever Edit1 holds, the key is one above the table's maximum.
    Testing::TypeText(*e.Edit1, "1");
    Testing::TypeText(*e.Edit2, row[1]);
    Testing::TypeText(*e.Edit3, row[2]);
    Testing::Click(*e.AddUpdate);
    expected.push_back(row);
    EXPECT_EQ(TableByKey(), expected);
    EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(e.Edit2->Focused());
    ExpectNewRecordMode(e);
    EXPECT_EQ(e.Items(), Descriptions(TableByDescription()));
  }
  EXPECT_TRUE(boxes.boxes.empty());

  Testing::Click(*e.NewCancel);
  ExpectBrowseMode(e);
  EXPECT_EQ(e.ListBox1->ItemIndex(), 0);
  EXPECT_EQ(e.Shown(), added[0]);  // "Anvils" now comes first
  EXPECT_TRUE(e.ListBox1->Focused());
}

// The boxes are emptied once by an Add: the list that it reads again does
// not show its first row in them on the way.
TEST_P(EditorTest, AnAddShowsNoOtherRowInTheBoxes) {
  Editor e = Start();
  Front(e);
  Testing::Click(*e.NewCancel);
  Testing::TypeText(*e.Edit2, "ANV-07");
  Testing::TypeText(*e.Edit3, "Anvils");
  ShownAfterReads reads(e);
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(reads.shown, (std::vector<std::vector<std::string>>{{"", "", ""}}));
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(e.Items(), Descriptions(TableByDescription()));
  EXPECT_TRUE(e.Edit2->Focused());
}

TEST_P(EditorTest, UpdateWritesTheRowAndShowsTheFirstRowAgain) {
  Editor e = Start();
  Front(e);
  Testing::ClickItem(*e.ListBox1, 2);  // Gadgets, key 2
  Retype(*e.form, *e.Edit2, "GAD-99");
  Retype(*e.form, *e.Edit3, "Gadgets, big");
  Testing::Click(*e.AddUpdate);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 where SEQNUM = 2"),
            (Rows{{"2", "GAD-99", "Gadgets, big"}}));
  EXPECT_EQ(TableByKey().size(), 6u);
  EXPECT_EQ(e.Items(), Descriptions(TableByDescription()));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 0);
  EXPECT_EQ(e.Shown(), kSampleByDescription[0]);
  EXPECT_TRUE(e.ListBox1->Focused());
  ExpectBrowseMode(e);
}

TEST_P(EditorTest, DeleteRemovesTheShownRow) {
  Editor e = Start();
  Front(e);
  Testing::ClickItem(*e.ListBox1, 1);  // Cables, key 6
  Testing::Click(*e.Delete);
  EXPECT_TRUE(boxes.boxes.empty());
  Rows expected = kSampleByDescription;
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(TableByDescription(), expected);
  EXPECT_EQ(e.Items(), Descriptions(expected));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 0);
  EXPECT_EQ(e.Shown(), expected[0]);
  EXPECT_TRUE(e.ListBox1->Focused());
}

TEST_P(EditorTest, EmptyTableGivesAnEmptyListAndTheFirstKeyIsOne) {
  db->Exec("DELETE FROM Table1");
  Editor e = Start();
  EXPECT_TRUE(e.Items().empty());
  EXPECT_EQ(e.ListBox1->ItemIndex(), -1);
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "", ""}));
  ExpectBrowseMode(e);

  // The key's maximum is NULL on an empty table; the fallback insert gives 1.
  Front(e);
  Testing::Click(*e.NewCancel);
  Testing::TypeText(*e.Edit2, "FIRST");
  Testing::TypeText(*e.Edit3, "First row");
  Testing::Click(*e.AddUpdate);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(TableByKey(), (Rows{{"1", "FIRST", "First row"}}));
  EXPECT_EQ(e.Items(), (std::vector<std::string>{"First row"}));
}

// CODE holds 20 characters: its box takes no 21st.
const std::string kCodeTooLong = "ABCDEFGHIJKLMNOPQRSTU";

TEST_P(EditorTest, RejectedAddKeepsTheTypedRowUntilItIsCorrected) {
  RefuseCode("REFUSED");
  Editor e = Start();
  Front(e);
  Testing::Click(*e.NewCancel);
  Testing::TypeText(*e.Edit2, kCodeTooLong);
  EXPECT_EQ(e.Edit2->Text(), kCodeTooLong.substr(0, 20));
  Retype(*e.form, *e.Edit2, "REFUSED");
  Testing::TypeText(*e.Edit3, "A refused code");
  const std::vector<std::string> typed = e.Shown();
  const std::vector<std::string> listed = e.Items();
  Testing::Click(*e.AddUpdate);

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(TableByKey().size(), 6u);
  EXPECT_EQ(e.Shown(), typed);
  EXPECT_EQ(e.Items(), listed);
  ExpectNewRecordMode(e);

  // The user shortens the code and presses Add again.
  Retype(*e.form, *e.Edit2, "SHORT");
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 where SEQNUM = 7"),
            (Rows{{"7", "SHORT", "A refused code"}}));
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "", ""}));
  ExpectNewRecordMode(e);
}

TEST_P(EditorTest, RejectedUpdateKeepsTheTypedRowAndTheSelection) {
  RefuseCode("REFUSED");
  Editor e = Start();
  Front(e);
  Testing::ClickItem(*e.ListBox1, 3);  // Nuts, key 4
  Retype(*e.form, *e.Edit2, "REFUSED");
  const std::vector<std::string> typed = e.Shown();
  Testing::Click(*e.AddUpdate);

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(TableByDescription(), kSampleByDescription);
  EXPECT_EQ(e.Shown(), typed);
  EXPECT_EQ(e.ListBox1->ItemIndex(), 3);
  ExpectBrowseMode(e);
}

// The shown row was deleted behind the window's back (by the other window
// or another user): Update and Delete change nothing, and the window keeps
// the typed row, its list and its selection.
TEST_P(EditorTest, UpdateAndDeleteOfARowDeletedMeanwhileKeepTheTypedRow) {
  Editor e = Start();
  Front(e);
  Testing::ClickItem(*e.ListBox1, 2);  // Gadgets, key 2
  db->Exec("DELETE FROM Table1 WHERE SEQNUM = 2");
  const Rows left = TableByDescription();
  Retype(*e.form, *e.Edit3, "Gadgets, small");
  const std::vector<std::string> typed = e.Shown();
  const std::vector<std::string> listed = e.Items();
  for (TButton* button : {e.AddUpdate, e.Delete}) {
    SCOPED_TRACE(button->Name());
    boxes.boxes.clear();
    Testing::Click(*button);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].type, mtError);
    EXPECT_EQ(TableByDescription(), left);
    EXPECT_EQ(e.Shown(), typed);
    EXPECT_EQ(e.Items(), listed);
    EXPECT_EQ(e.ListBox1->ItemIndex(), 2);
    ExpectBrowseMode(e);
  }
}

// A fixed-layout window: Escape in new-record mode is Cancel, in browse
// mode it does nothing; the window cannot be made smaller than its design.
TEST_P(EditorTest, EscapeCancelsANewRowAndTheWindowKeepsItsDesignSize) {
  Editor e = Start();
  Front(e);
  Testing::ClickItem(*e.ListBox1, 2);
  const std::vector<std::string> shown = e.Shown();
  Testing::PressKey(*e.form, "Escape");
  ExpectBrowseMode(e);
  EXPECT_EQ(e.Shown(), shown);
  EXPECT_EQ(e.ListBox1->ItemIndex(), 2);

  Testing::Click(*e.NewCancel);
  Testing::TypeText(*e.Edit3, "typed, then cancelled");
  Testing::PressKey(*e.form, "Escape");
  ExpectBrowseMode(e);
  EXPECT_EQ(e.ListBox1->ItemIndex(), 0);
  EXPECT_EQ(e.Shown(), kSampleByDescription[0]);
  EXPECT_TRUE(e.ListBox1->Focused());
  EXPECT_EQ(TableByKey().size(), 6u);
  EXPECT_TRUE(boxes.boxes.empty());

  const int width = static_cast<int>(std::lround(e.form->Width() * Testing::DesignScale()));
  const int height = static_cast<int>(std::lround(e.form->Height() * Testing::DesignScale()));
  const Testing::ScreenRect r = Testing::ResizeByUser(*e.form, width / 2, height / 2);
  EXPECT_EQ(r.width, width);
  EXPECT_EQ(r.height, height);
  const Testing::ScreenRect button = Testing::WidgetGeometry(*e.AddUpdate);
  EXPECT_LE(button.left + button.width, r.width);
  EXPECT_LE(button.top + button.height, r.height);
}

TEST_P(EditorTest, RowAddedInOneWindowIsListedInTheOtherAfterItsNextReopen) {
  Editor e = Start();
  Editor other = Editor::Of(std::get<1>(GetParam()) == Window::Form2 ? Window::Form1 : Window::Form2);
  Front(e);
  Testing::Click(*e.NewCancel);
  Testing::TypeText(*e.Edit2, "ANV-07");
  Testing::TypeText(*e.Edit3, "Anvils");
  Testing::Click(*e.AddUpdate);
  ASSERT_EQ(TableByKey().size(), 7u);
  EXPECT_EQ(other.Items(), Descriptions(kSampleByDescription));

  // New and Cancel in the other window reopen its list.
  Front(other);
  Testing::Click(*other.NewCancel);
  Testing::Click(*other.NewCancel);
  EXPECT_EQ(other.Items(), Descriptions(TableByDescription()));
  EXPECT_EQ(other.Shown(), (std::vector<std::string>{"7", "ANV-07", "Anvils"}));
}

// Typing the first letters of an item selects it and shows its row, as a
// click would; ASCII letters match in either case, other characters only
// as they are; a text that no item begins with changes nothing.
TEST_P(EditorTest, TypingTheFirstLettersSelectsTheItem) {
  db->Exec("insert into Table1 values (7, 'GAS-07', 'gaskets')");
  db->Exec("insert into Table1 values (8, 'ECR-08', 'Écrous')");
  Editor e = Start();
  Front(e);
  // The list in byte order: Bolts, Cables, Gadgets, Nuts, Springs,
  // Widgets, gaskets, Écrous.
  const Rows all = TableByDescription();
  ASSERT_EQ(all.size(), 8u);
  const struct {
    const char* typed;
    const char* selected;  // nullptr: nothing changes
  } cases[] = {
      {"g", "Gadgets"},   {"G", "Gadgets"},  {"gas", "gaskets"}, {"GASK", "gaskets"},
      {"wiD", "Widgets"}, {"gg", "gaskets"}, {"ggg", "Gadgets"}, {"É", "Écrous"},
      {"é", nullptr},     {"x", nullptr},    {"bx", "Bolts"},    {"b", "Bolts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Testing::ClickItem(*e.ListBox1, 1);  // Cables; a click starts a new search
    Testing::TypeText(*e.ListBox1, c.typed);
    Testing::ProcessEvents();
    const std::string expected = c.selected ? c.selected : "Cables";
    const int index = e.ListBox1->ItemIndex();
    ASSERT_GE(index, 0);
    EXPECT_EQ(e.ListBox1->Items().Strings(index), expected);
    EXPECT_EQ(e.Shown(), all[static_cast<std::size_t>(index)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, EditorTest,
                         ::testing::Combine(vornik_test::AllEngines(),
                                            ::testing::Values(Window::Form2, Window::Form1)),
                         ParamName);

// ---- what only the callback window does ----

class CallbackWindowTest : public ::testing::TestWithParam<Engine>, protected AppTestBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(GetParam())) GTEST_SKIP() << vornik_test::kNoPostgres;
    StartWindows();
    ASSERT_TRUE(Testing::Activate(*Form1));
  }
  void TearDown() override { StopAll(); }
};

TEST_P(CallbackWindowTest, DescriptorsComeFromTheSixCallbacksInOrder) {
  struct Expected {
    const char *table, *column, *option, *control, *cls, *type, *key;
  };
  const Expected expected[] = {
      {"", "", "Update", "Query1", "TQuery", "", ""},
      {"", "", "Insert", "Query1", "TQuery", "", ""},
      {"", "", "Delete", "Query1", "TQuery", "", ""},
      {"Table1", "SEQNUM", "MaxPlusOne", "Edit1", "TEdit", "N", "P"},
      {"Table1", "CODE", "", "Edit2", "TEdit", "T", ""},
      {"Table1", "DESCRIPTION", "", "Edit3", "TEdit", "T", ""},
  };
  // The descriptors of the last fetch hold the texts of its moment.
  Testing::ClickItem(*Form1->ListBox1, 2);
  Testing::ClickItem(*Form1->ListBox1, 4);
  const std::vector<std::string> values = {"", "", "", "2", "GAD-02", "Gadgets"};
  int i = 0;
  for (TDynDescriptor* d = Form1->GetDynFirst(); d; d = d->Next, ++i) {
    ASSERT_LT(i, 6);
    SCOPED_TRACE(i);
    EXPECT_EQ(d->TableName, expected[i].table);
    EXPECT_EQ(d->ColumnName, expected[i].column);
    EXPECT_EQ(d->Option, expected[i].option);
    EXPECT_EQ(d->ControlName, expected[i].control);
    EXPECT_EQ(d->ControlClass, expected[i].cls);
    EXPECT_EQ(d->DataType, expected[i].type);
    EXPECT_EQ(d->KeyFlag, expected[i].key);
    EXPECT_EQ(d->Value.str(), values[i]);
    EXPECT_EQ(d->ComponentIndex, Form1->FindComponent(expected[i].control)->ComponentIndex());
  }
  EXPECT_EQ(i, 6);
  EXPECT_EQ(Form1->CallReason, "");
}

// Edit1 is a tab stop in this window: a key typed there picks the row.
TEST_P(CallbackWindowTest, KeyTypedIntoEdit1PicksTheRowOfUpdateAndDelete) {
  // The first row (Bolts, key 3) is shown; the user types key 5 instead.
  Retype(*Form1, *Form1->Edit1, "5");
  Retype(*Form1, *Form1->Edit2, "NEW-05");
  Testing::Click(*Form1->AddUpdate);
  EXPECT_EQ(db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 where SEQNUM in (3, 5) "
                     "order by SEQNUM"),
            (Rows{{"3", "BOL-03", "Bolts"}, {"5", "NEW-05", "Bolts"}}));

  Retype(*Form1, *Form1->Edit1, "4");
  Testing::Click(*Form1->Delete);
  EXPECT_TRUE(db->Rows("select SEQNUM from Table1 where SEQNUM = 4").empty());
  EXPECT_EQ(TableByKey().size(), 5u);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(CallbackWindowTest, DeleteOfAKeyThatIsNotThereKeepsTheTypedRow) {
  Testing::ClickItem(*Form1->ListBox1, 2);
  Retype(*Form1, *Form1->Edit1, "999");
  const std::vector<std::string> typed = Editor::Of(Form1).Shown();
  Testing::Click(*Form1->Delete);
  EXPECT_EQ(TableByDescription(), kSampleByDescription);
  EXPECT_EQ(Editor::Of(Form1).Shown(), typed);
  EXPECT_EQ(Form1->ListBox1->ItemIndex(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, CallbackWindowTest, vornik_test::AllEngines(),
                         vornik_test::EngineName);

}  // namespace
}  // namespace app_test
