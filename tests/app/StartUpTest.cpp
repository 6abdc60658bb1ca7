// Start-up: the designs that ship, the order in which the windows come up,
// and the start-up failures that end the program with exit code 1.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AppFixture.h"
#include "tests/support/TempFolder.h"

namespace app_test {
namespace {

// ---- the designs ----

struct DesignCase {
  std::vector<std::string> components;  // in component order
  std::string caption;
  int bounds[4];
  // name, left, top, width, height, tab order (-1: not a tab stop,
  // -2: a label, which takes no focus), caption of a label or button
  struct Control {
    const char* name;
    int left, top, width, height, tabOrder;
    const char* caption = nullptr;
  };
  std::vector<Control> controls;
  std::string databaseName;
};

const DesignCase kForm2Design = {
    {"Label1", "Label2", "Label3", "Edit1", "Delete", "Edit2", "Edit3", "NewCancel", "AddUpdate",
     "ListBox1", "DataSource1", "FillListBox", "FillListBoxSEQNUM", "FillListBoxCODE",
     "FillListBoxDESCRIPTION", "Query1", "Database1"},
    "Vesk's SQL Demo 1",
    {12, 158, 652, 354},
    {{"Label1", 184, 176, 100, 20, -2, "Primary Key:"}, {"Label2", 235, 20, 46, 20, -2, "Code:"},
     {"Label3", 187, 60, 95, 20, -2, "Description:"},   {"Edit1", 287, 174, 121, 29, -1},
     {"Delete", 415, 260, 89, 33, 3, "&Delete"},         {"Edit2", 287, 14, 121, 29, 1},
     {"Edit3", 287, 54, 298, 29, 2},                     {"NewCancel", 319, 260, 89, 33, 4, "&New"},
     {"AddUpdate", 511, 260, 89, 33, 5, "&Update"},      {"ListBox1", 15, 20, 162, 229, 0}},
    "TEST2",
};

const DesignCase kForm1Design = {
    {"Label1", "Label2", "Label3", "Edit1", "Delete", "Edit2", "Edit3", "NewCancel", "AddUpdate",
     "ListBox1", "Database1", "Query1", "FillListBox", "FillListBoxSEQNUM", "FillListBoxCODE",
     "FillListBoxDESCRIPTION", "DataSource1"},
    "Vesk's SQL Demo 2",
    {39, 123, 658, 343},
    {{"Label1", 192, 184, 100, 20, -2, "Primary Key:"}, {"Label2", 235, 20, 46, 20, -2, "Code:"},
     {"Label3", 187, 60, 95, 20, -2, "Description:"},   {"Edit1", 295, 182, 121, 29, 6},
     {"Delete", 415, 260, 89, 33, 4, "&Delete"},         {"Edit2", 287, 14, 121, 29, 1},
     {"Edit3", 287, 54, 330, 29, 2},                     {"NewCancel", 319, 260, 89, 33, 3, "&New"},
     {"AddUpdate", 511, 260, 89, 33, 5, "&Update"},      {"ListBox1", 15, 20, 162, 229, 0}},
    "TEST",
};

void ExpectDesign(TDynSQLClass& form, const DesignCase& d) {
  std::vector<std::string> names;
  for (int i = 0; i < form.ComponentCount(); ++i) names.push_back(form.Components(i)->Name());
  EXPECT_EQ(names, d.components);
  EXPECT_EQ(form.Caption(), d.caption);
  EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
            (std::vector<int>(d.bounds, d.bounds + 4)));
  EXPECT_EQ(form.FontName(), "System");
  EXPECT_EQ(form.FontHeight(), -17);  // the characters, not the line cell
  for (const auto& c : d.controls) {
    SCOPED_TRACE(c.name);
    auto* control = dynamic_cast<TControl*>(form.FindComponent(c.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ((std::vector<int>{control->Left(), control->Top(), control->Width(), control->Height()}),
              (std::vector<int>{c.left, c.top, c.width, c.height}));
    if (c.tabOrder == -1) {
      EXPECT_FALSE(control->TabStop());
    }
    if (c.tabOrder >= 0) {
      EXPECT_TRUE(control->TabStop());
      EXPECT_EQ(control->TabOrder(), c.tabOrder);
    }
    if (Is<TEdit>(control) || Is<TListBox>(control)) {
      EXPECT_FALSE(control->Ctl3D());
    }
    if (c.caption) {
      auto* label = dynamic_cast<TLabel*>(control);
      auto* button = dynamic_cast<TButton*>(control);
      ASSERT_TRUE(label || button);
      EXPECT_EQ(label ? label->Caption() : button->Caption(), c.caption);
    }
  }
  auto& list = dynamic_cast<TListBox&>(*form.FindComponent("ListBox1"));
  EXPECT_EQ(list.ItemHeight(), 20);
  // The persistent fields of the list query, by position.
  auto& fill = dynamic_cast<TQuery&>(*form.FindComponent("FillListBox"));
  ASSERT_EQ(fill.FieldCount(), 3);
  EXPECT_EQ(fill.Fields(0).ClassName(), "TIntegerField");
  EXPECT_EQ(fill.Fields(0).FieldName(), "SEQNUM");
  EXPECT_EQ(fill.Fields(1).ClassName(), "TStringField");
  EXPECT_EQ(fill.Fields(1).FieldName(), "CODE");
  EXPECT_EQ(fill.Fields(1).Size(), 20);
  EXPECT_EQ(fill.Fields(2).ClassName(), "TStringField");
  EXPECT_EQ(fill.Fields(2).FieldName(), "DESCRIPTION");
  EXPECT_EQ(fill.Fields(2).Size(), 50);
  EXPECT_EQ(fill.SQL().Text(), "select * from Table1 order by Description\n");
  auto& source = dynamic_cast<TDataSource&>(*form.FindComponent("DataSource1"));
  EXPECT_EQ(source.DataSet(), &fill);
  // One connection per window, under the window's own database name, which
  // both queries use.
  auto& database = dynamic_cast<TDatabase&>(*form.FindComponent("Database1"));
  EXPECT_EQ(database.AliasName(), "TEST_DB");
  EXPECT_EQ(database.DatabaseName(), d.databaseName);
  EXPECT_TRUE(database.Connected());
  EXPECT_FALSE(database.LoginPrompt());
  EXPECT_EQ(fill.DatabaseName(), d.databaseName);
  EXPECT_EQ(dynamic_cast<TQuery&>(*form.FindComponent("Query1")).DatabaseName(), d.databaseName);
}

class DesignTest : public ::testing::Test, protected AppTestBase {
 protected:
  void SetUp() override { ASSERT_TRUE(StartDatabase(Engine::SQLite)); }
  void TearDown() override { StopAll(); }
};

TEST_F(DesignTest, EveryDesignThatShipsLoads) {
  const std::vector<std::string> names = DesignResourceNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "Paramsql.form"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Vornik.form"), names.end());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (name == "Paramsql.form") {
      EXPECT_NO_THROW(Application->CreateForm(Form2));
    } else if (name == "Vornik.form") {
      EXPECT_NO_THROW(Application->CreateForm(Form1));
    } else {
      ADD_FAILURE() << "a design without a form class in the program";
    }
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DesignTest, BothDesignsAreAsDrawn) {
  StartWindows();
  ExpectDesign(*Form2, kForm2Design);
  ExpectDesign(*Form1, kForm1Design);
  // Form2 runs the statements of its descriptors through Query1, whose
  // statement-kind lines the framework consumed.
  EXPECT_EQ(Form2->Query1->SQL().Count(), 0);
  EXPECT_EQ(Form1->Query1->SQL().Count(), 0);
  EXPECT_EQ(Application->MainForm(), Form2);
}

// What the framework holds after each window's creation: Form2's column,
// statement-kind and display records from its design texts, Form1's
// registry of named components; both know their three buttons.
TEST_F(DesignTest, EachWindowLeavesCreationWithItsDescriptors) {
  StartWindows();
  auto index = [](TDynSQLClass& form, const char* name) {
    return form.FindComponent(name)->ComponentIndex();
  };
  struct Parm {
    const char *component, *cls;
    int group;
    const char *column, *type, *flag, *gen;
  };
  const Parm parms[] = {
      {"Edit1", "TEdit", 1, "TABLE1.SEQNUM", "I", "P", "MaxPlusOne"},
      {"Edit2", "TEdit", 1, "TABLE1.CODE", "S", "", ""},
      {"Edit3", "TEdit", 1, "TABLE1.DESCRIPTION", "S", "", ""},
      {"Query1", "TQuery", 0, "", "INSERT", "", ""},
      {"Query1", "TQuery", 0, "", "UPDATE", "", ""},
      {"Query1", "TQuery", 0, "", "DELETE", "", ""},
  };
  std::size_t i = 0;
  for (const TParmDescriptor* p = Form2->GetParmFirst(); p; p = p->Next, ++i) {
    ASSERT_LT(i, std::size(parms));
    SCOPED_TRACE(i);
    EXPECT_EQ(p->ComponentIndex, index(*Form2, parms[i].component));
    EXPECT_EQ(p->ControlClass.str(), parms[i].cls);
    EXPECT_EQ(p->DataGroup, parms[i].group);
    EXPECT_EQ(p->ColumnName.str(), parms[i].column);
    EXPECT_EQ(p->DataType.str(), parms[i].type);
    EXPECT_EQ(p->KeyFlag.str(), parms[i].flag);
    EXPECT_EQ(p->KeyGen.str(), parms[i].gen);
  }
  EXPECT_EQ(i, std::size(parms));
  ASSERT_NE(Form2->DisplayFirst, nullptr);
  EXPECT_EQ(Form2->DisplayFirst->Next, nullptr);
  EXPECT_EQ(Form2->DisplayFirst->DisplayColumn.str(), "TABLE1.DESCRIPTION");
  EXPECT_EQ(Form2->DisplayFirst->DataGroup, 1);
  EXPECT_EQ(Form2->DisplayFirst->ComponentIndex, index(*Form2, "ListBox1"));
  EXPECT_EQ(Form2->Registry->Count(), 0);

  const std::pair<const char*, const char*> registry[] = {
      {"Edit1", "TEdit"},  {"Delete", "TButton"},    {"Edit2", "TEdit"},      {"Edit3", "TEdit"},
      {"NewCancel", "TButton"}, {"AddUpdate", "TButton"}, {"Query1", "TQuery"}, {"FillListBox", "TQuery"}};
  ASSERT_EQ(Form1->Registry->Count(), static_cast<int>(std::size(registry)));
  for (int r = 0; r < Form1->Registry->Count(); ++r) {
    SCOPED_TRACE(registry[r].first);
    EXPECT_EQ(Form1->Registry->Strings(r), UpperCase(registry[r].first));
    auto* entry = dynamic_cast<TComponentEntry*>(Form1->Registry->Objects(r));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->ComponentIndex, index(*Form1, registry[r].first));
    EXPECT_EQ(entry->ControlClass.str(), registry[r].second);
  }
  EXPECT_EQ(Form1->GetParmFirst(), nullptr);
  EXPECT_EQ(Form1->DisplayFirst, nullptr);

  for (TDynSQLClass* form : {static_cast<TDynSQLClass*>(Form2), static_cast<TDynSQLClass*>(Form1)}) {
    SCOPED_TRACE(form->Name());
    const std::tuple<TButtonRef*, const char*, const char*> buttons[] = {
        {form->AddUpdateButton, "AddUpdate", "&Update"},
        {form->NewCancelButton, "NewCancel", "&New"},
        {form->DeleteButton, "Delete", "&Delete"}};
    for (const auto& [ref, name, caption] : buttons) {
      ASSERT_NE(ref, nullptr) << name;
      EXPECT_EQ(ref->ComponentIndex, index(*form, name)) << name;
      EXPECT_EQ(ref->Caption.str(), caption) << name;
    }
  }
}

// The Tab key visits the tab stops in the designed order.
TEST_F(DesignTest, TabVisitsTheControlsInTabOrder) {
  StartWindows();
  struct Case {
    TForm* form;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {Form2, {"ListBox1", "Edit2", "Edit3", "Delete", "NewCancel", "AddUpdate", "ListBox1"}},
      {Form1, {"ListBox1", "Edit2", "Edit3", "NewCancel", "Delete", "AddUpdate", "Edit1", "ListBox1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form->Name());
    ASSERT_TRUE(Testing::Activate(*c.form));
    dynamic_cast<TControl*>(c.form->FindComponent("ListBox1"))->SetFocus();
    std::vector<std::string> visited = {FocusedControl() ? FocusedControl()->Name() : "?"};
    for (std::size_t i = 1; i < c.order.size(); ++i) {
      Testing::PressKey(*c.form, "Tab");
      visited.push_back(FocusedControl() ? FocusedControl()->Name() : "?");
    }
    EXPECT_EQ(visited, c.order);
  }
}

// Form1 is a second window: closing it only hides it. Form2 is the main
// form: closing it ends the message loop. (The end is final for this test
// program's application object, which no later test runs the loop of.)
TEST_F(DesignTest, ClosingForm1HidesItAndClosingForm2EndsTheProgram) {
  StartWindows();
  Form2->Show();
  ASSERT_FALSE(Application->Terminated());
  Form1->Close();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(Form2->Visible());
  Form2->Close();
  EXPECT_TRUE(Application->Terminated());
}

// ---- failures that end the program ----

class StartUpFailureTest : public ::testing::Test, protected AppTestBase {
 protected:
  void TearDown() override {
    StopAll();
    unsetenv("VORNIK_ALIASES");
  }
};

class MissingTableTest : public StartUpFailureTest, public ::testing::WithParamInterface<Engine> {};

TEST_F(StartUpFailureTest, AliasThatDoesNotResolveEndsWithExitCode1) {
  const vornik_test::TempFolder folder("vornik-startup");
  const std::string missing = (folder / "no-such-alias-file.ini").string();
  setenv("VORNIK_ALIASES", missing.c_str(), 1);
  EXPECT_EQ(VornikpMain(), 1);
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back().type, mtError);
  EXPECT_NE(boxes.boxes.back().text.find("TEST_DB"), std::string::npos) << boxes.boxes.back().text;
  EXPECT_EQ(Form1, nullptr);  // start-up stopped at the first window
}

TEST_P(MissingTableTest, MissingTable1EndsWithExitCode1) {
  if (!StartDatabase(GetParam(), /*withSampleSchema=*/false)) GTEST_SKIP() << vornik_test::kNoPostgres;
  EXPECT_EQ(VornikpMain(), 1);
  // Form2's check of its descriptors warns of the missing table, its
  // creation handler reports the failed list and the window stays; Form1's
  // list query opens while it loads, which ends the program.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[0].type, mtWarning);
  EXPECT_NE(boxes.boxes[0].text.find("there is no table TABLE1"), std::string::npos)
      << boxes.boxes[0].text;
  for (std::size_t i = 1; i < boxes.boxes.size(); ++i) EXPECT_EQ(boxes.boxes[i].type, mtError);
  ASSERT_NE(Form2, nullptr);
  EXPECT_TRUE(Form2->ListBox1->Items().Count() == 0);
  EXPECT_FALSE(Testing::IsShownWithCaption(*Form1, "Vesk's SQL Demo 2"));
}

INSTANTIATE_TEST_SUITE_P(Engines, MissingTableTest, vornik_test::AllEngines(),
                         vornik_test::EngineName);

// One cause, one box: a start that cannot reach its database stops at the
// first window, with a box that names the alias and never a password.
TEST_F(StartUpFailureTest, ABadDatabaseIsReportedOnceAndWithoutItsPassword) {
  const vornik_test::TempFolder folder("vornik-startup");
  std::ofstream(folder / "junk.sqlite") << std::string(4096, 'j');
  struct Case {
    const char* name;
    std::string alias;   // the TEST_DB section's lines
    std::string cause;   // in the box
  };
  const Case cases[] = {
      {"a file that is not a database",
       "driver = sqlite\ndatabase = \"" + (folder / "junk.sqlite").string() + "\"\n",
       "the SQLite file " + (folder / "junk.sqlite").string() + " is not a database or is damaged"},
      {"a URI with a password to a server that cannot be reached",
       "driver = postgresql\ndatabase = postgresql://bob:hunter2@localhost:1/db\n", "line 3"},
      {"sslpassword in the options",
       "driver = postgresql\ndatabase = db\noptions = sslpassword=hunter2;connect_timeout=1\n", "line 4"},
  };
  setenv("VORNIK_ALIASES", (folder / "aliases.ini").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / "aliases.ini") << "[TEST_DB]\n" << c.alias;
    boxes.boxes.clear();
    EXPECT_EQ(VornikpMain(), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string& text = boxes.boxes[0].text;
    EXPECT_NE(text.find("TEST_DB"), std::string::npos) << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(Form1, nullptr);
    DestroyWindows();
  }
}

}  // namespace
}  // namespace app_test
