// The descriptors and the values against the live tables, on SQLite and
// PostgreSQL: the warning when a form opens with descriptors that do not
// fit, the edit boxes' limits, and the values refused before a statement
// runs, with the focus in the column's box.
#include <gtest/gtest.h>

#include "tests/db/TestDatabases.h"
#include "tests/framework/Fixture.h"

using namespace fixture;
using vornik_test::Engine;
using vornik_test::TestDatabase;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const char* const kDatabase =
    "Database1: TDatabase\n  AliasName = \"TEST_DB\"\n  DatabaseName = \"TEST2\"\n"
    "  LoginPrompt = false\n  Connected = true\n";

// A form whose edit boxes Edit1, Edit2, ... carry the texts, with the
// statement query and a connected database.
std::string ItemsDesign(const std::vector<std::string>& texts, bool connected = true) {
  std::string components;
  for (std::size_t i = 0; i < texts.size(); ++i)
    components += Block("TEdit", "Edit" + std::to_string(i + 1), texts[i].empty() ? std::vector<std::string>{}
                                                                                  : std::vector<std::string>{texts[i]});
  components += Block("TQuery", "Query1", {"INSERT", "UPDATE", "DELETE"});
  std::string database = kDatabase;
  if (!connected) database = Replace(database, "Connected = true", "Connected = false");
  return Design(components + database);
}

class SchemaCheck : public vornik_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    const bool lite = GetParam() == Engine::SQLite;
    db_->Exec(std::string("CREATE TABLE Items (id INT NOT NULL PRIMARY KEY, name VARCHAR(10) NOT NULL, "
                          "qty INT, price NUMERIC(8,2), note VARCHAR(30) NOT NULL DEFAULT 'none', remark TEXT, pic ") +
              (lite ? "BLOB" : "BYTEA") + ")");
    db_->Exec("CREATE TABLE \"Mixed\" (a INT)");
    // On SQLite a key not declared NOT NULL takes a NULL, unless it is the
    // row id (INTEGER PRIMARY KEY); on PostgreSQL a key never does.
    db_->Exec("CREATE TABLE Loose (id INT PRIMARY KEY, n INT)");
    db_->Exec("CREATE TABLE RowIds (id INTEGER PRIMARY KEY)");
    gCallbacks.clear();
  }
  void TearDown() override {
    form_.reset();
    gCallbacks.clear();
  }
  TFixtureForm& Open(const std::vector<std::string>& texts) {
    form_ = MakeFixtureForm(ItemsDesign(texts), "ParmBuild");
    return *form_;
  }

  std::unique_ptr<TFixtureForm> form_;
  Testing::DialogRecorder boxes;
};

struct DescriptorCase {
  std::string text;
  std::string fault;  // what the warning says of Edit1; empty: no warning
};

std::string StoredEmptyFault(const std::string& column) {
  return "Edit1 (" + column +
         "): the column can take a NULL, so on an empty table the key would be stored empty (MaxPlusOne makes "
         "it one above the largest value, and an empty table has none); declare the column NOT NULL.";
}

TEST_P(SchemaCheck, EachMismatchIsNamedInOneWarningAndTheFormOpens) {
  const std::string items = IsSqlite() ? "Items" : "items";
  const std::vector<DescriptorCase> cases = {
      {"1 ITEMS.NAME S", ""},
      {"1 Items.price N", ""},
      {"1 ITEMS.PRICE I", ""},  // bare either way
      {"1 ITEMS.QTY N", ""},
      {"1 ITEMS.NOPE S", "Edit1 (ITEMS.NOPE): the table " + items + " has no column NOPE."},
      {"1 NOTABLE.X S", "Edit1 (NOTABLE.X): Database alias 'TEST_DB': there is no table NOTABLE."},
      {"1 ITEMS.QTY S",
       "Edit1 (ITEMS.QTY): the column holds integer numbers, but the type letter \"S\" quotes its values; "
       "write \"I\" or \"N\"."},
      {"1 ITEMS.NAME I",
       "Edit1 (ITEMS.NAME): the column holds text values, but the type letter \"I\" writes them bare as "
       "numbers; write one that quotes them, such as \"S\"."},
      {"1 ITEMS.PIC S", "Edit1 (ITEMS.PIC): the column holds binary data"},
      {"1 ITEMS S", "Edit1 (ITEMS): the descriptor names no column (table.column)."},
      {"1 \"Mixed\".A I", ""},
      // PostgreSQL folds a bare name: "Mixed" is then another table.
      {"1 Mixed.A I", IsSqlite() ? "" : "Edit1 (Mixed.A): Database alias 'TEST_DB': there is no table Mixed."},
      // MaxPlusOne on a column that takes a NULL stores a NULL key on an
      // empty table.
      {"1 ITEMS.ID I P MaxPlusOne", ""},
      {"1 ROWIDS.ID I P MaxPlusOne", ""},
      {"1 LOOSE.ID I P MaxPlusOne", IsSqlite() ? StoredEmptyFault("LOOSE.ID") : ""},
      {"1 LOOSE.N I maxplusone", StoredEmptyFault("LOOSE.N")},
  };
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.boxes.clear();
    TFixtureForm& form = Open({c.text});
    EXPECT_TRUE(form.createFinished) << "the form opens";
    EXPECT_EQ(TextOf(form, "Edit1"), "") << "the scan went on";
    if (c.fault.empty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
      continue;
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].type, mtWarning);
    EXPECT_EQ(boxes.boxes[0].text.substr(0, c.fault.size()), c.fault) << boxes.boxes[0].text;
  }

  // Several faults: one box, a line for each.
  boxes.boxes.clear();
  Open({"1 ITEMS.NOPE S", "1 ITEMS.NAME S", "1 ITEMS.QTY S"});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const std::string& text = boxes.boxes[0].text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("Edit1 (ITEMS.NOPE)"), std::string::npos);
  EXPECT_NE(text.find("Edit3 (ITEMS.QTY)"), std::string::npos);
  EXPECT_EQ(text.find("Edit2"), std::string::npos);
}

TEST_P(SchemaCheck, EditBoxesTakeNoMoreCharactersThanTheirColumns) {
  TFixtureForm& form = Open({"1 ITEMS.NAME S", "1 ITEMS.NOTE S", "1 ITEMS.QTY I"});
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(form.Get<TEdit>("Edit1").MaxLength(), 10);
  EXPECT_EQ(form.Get<TEdit>("Edit2").MaxLength(), 30);
  EXPECT_EQ(form.Get<TEdit>("Edit3").MaxLength(), 255);
  form.Show();
  ASSERT_TRUE(Testing::Activate(form));
  Testing::TypeText(form.Get<TEdit>("Edit1"), "twelve chars");
  EXPECT_EQ(TextOf(form, "Edit1"), "twelve cha");
}

// A memo takes no more characters than its column holds, nor more than the
// 255 that the base form reads of it: what the user typed is what is
// stored, line breaks and all.
TEST_P(SchemaCheck, MemosTakeNoMoreCharactersThanTheirColumnsAndStoreWhatTheyShow) {
  form_ = MakeFixtureForm(Design(Block("TEdit", "Edit1", {"1 ITEMS.ID I P MaxPlusOne"}) +
                                 Block("TEdit", "Edit2", {"1 ITEMS.NAME S"}) +
                                 Block("TMemo", "Memo1", {"1 ITEMS.NOTE S"}) +
                                 Block("TMemo", "Memo2", {"1 ITEMS.REMARK S"}) +
                                 Block("TQuery", "Query1", {"INSERT", "UPDATE", "DELETE"}) + kDatabase),
                          "ParmBuild");
  EXPECT_TRUE(boxes.boxes.empty());
  TMemo& note = form_->Get<TMemo>("Memo1");
  TMemo& remark = form_->Get<TMemo>("Memo2");
  EXPECT_EQ(note.MaxLength(), 30);
  EXPECT_EQ(remark.MaxLength(), 255);
  form_->Show();
  ASSERT_TRUE(Testing::Activate(*form_));
  std::string noteTyped, remarkPasted;
  for (int i = 0; i < 8; ++i) noteTyped += "line\n";
  for (int i = 0; i < 28; ++i) remarkPasted += "0123456789\n";
  SetText(*form_, "Edit2", "bolt");
  Testing::TypeText(note, noteTyped);
  Testing::Paste(remark, remarkPasted);
  EXPECT_EQ(note.Text(), CutToChars(noteTyped, 30));
  EXPECT_EQ(remark.Text(), CutToChars(remarkPasted, 255));
  const Rows shown = {{note.Text(), remark.Text()}};
  ASSERT_TRUE(form_->ExecAddUpdate(nullptr, "&Add")) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  EXPECT_EQ(db_->Rows("select note, remark from Items"), shown);
}

TEST_P(SchemaCheck, AFormWhoseDatabaseIsNotConnectedIsNotChecked) {
  form_ = MakeFixtureForm(ItemsDesign({"1 ITEMS.NOPE S"}, /*connected=*/false), "ParmBuild");
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(form_->createFinished);
}

TEST_P(SchemaCheck, CallbackDescriptorsAreCheckedAtTheirFirstFetch) {
  auto procs = InstallCallbacks({QueryCallback("Insert"), Describe({"Items", "name", "", "Edit1", "N", "", ""}),
                                 Describe({"", "qty", "", "Edit2", "T", "", ""}),
                                 Describe({"", "price", "MaxPlusOne", "Edit3", "N", "", ""})});
  form_ = MakeFixtureForm(ItemsDesign({"", "", ""}), "DynBuild", procs);
  EXPECT_TRUE(boxes.boxes.empty()) << "nothing is fetched while the form opens";
  form_->FetchDynDescriptors("Insert");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The callback without a table names the last one given.
  EXPECT_NE(boxes.boxes[0].text.find("Edit1 (Items.name): the column holds text values"), std::string::npos)
      << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.find("Edit2 (qty): the column holds integer numbers"), std::string::npos);
  EXPECT_NE(boxes.boxes[0].text.find("Edit3 (price): the column can take a NULL, so on an empty table the key "
                                     "would be stored empty"),
            std::string::npos);
  EXPECT_EQ(form_->Get<TEdit>("Edit1").MaxLength(), 10);
  form_->FetchDynDescriptors("Insert");
  EXPECT_EQ(boxes.boxes.size(), 1u) << "once per form";
}

// ---- values refused before the statement ----

struct ValueCase {
  const char* name;
  std::string caption;                // "&Add", "&Update" or "" for a delete
  std::vector<std::string> values;    // id, name, qty, price, note
  std::string refusal;                // the box; empty: the statement runs
  std::string focus;                  // the box that gets the focus
  bool stores = false;                // without refusal: the row is stored
};

TEST_P(SchemaCheck, ValuesThatTheSchemaRefusesAreRefusedBeforeTheStatement) {
  db_->Exec("INSERT INTO Items (id, name, qty, price, note) VALUES (1, 'bolt', 3, 1.50, 'n')");
  const std::vector<ValueCase> cases = {
      {"empty NOT NULL", "&Add", {"", "", "", "", "x"}, "name needs a value: the column cannot be left empty.",
       "Edit2"},
      {"text in an integer", "&Add", {"", "nut", "12abc", "", "x"},
       "qty takes a whole number, and \"12abc\" is not one.", "Edit3"},
      {"a fraction in an integer", "&Add", {"", "nut", "1.5", "", "x"},
       "qty takes a whole number, and \"1.5\" is not one.", "Edit3"},
      {"text in a decimal", "&Add", {"", "nut", "", "1,5", "x"}, "price takes a number, and \"1,5\" is not one.",
       "Edit4"},
      {"update to empty", "&Update", {"1", "", "3", "", "n"}, "name needs a value: the column cannot be left empty.",
       "Edit2"},
      {"exponent in a decimal", "&Add", {"", "nut", "-4", "+1.5e2", "x"}, "", "", true},
      // What the schema cannot tell stays the database's answer: a NOT NULL
      // column with a default still takes no NULL.
      {"empty with a default", "&Add", {"", "nut", "", "", ""}, "", ""},
      // A key that an INSERT generates, and the key of an UPDATE or DELETE,
      // store nothing.
      {"key of an update", "&Update", {"x", "nut", "", "", "n"}, "", ""},
      {"key of a delete", "", {"", "", "zz", "", ""}, "", ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFixtureForm& form =
        Open({"1 ITEMS.ID I P MaxPlusOne", "1 ITEMS.NAME S", "1 ITEMS.QTY I", "1 ITEMS.PRICE N", "1 ITEMS.NOTE S"});
    form.Show();
    ASSERT_TRUE(Testing::Activate(form));
    form.Get<TEdit>("Edit5").SetFocus();
    for (std::size_t i = 0; i < c.values.size(); ++i) SetText(form, "Edit" + std::to_string(i + 1), c.values[i]);
    const Rows before = db_->Rows("select * from Items order by id");
    boxes.boxes.clear();
    if (c.caption.empty()) form.ExecDelete(nullptr);
    else form.ExecAddUpdate(nullptr, c.caption);
    if (c.refusal.empty()) {
      // The statement ran: it stored the row, or the database answered.
      const bool stored = db_->Rows("select * from Items order by id").size() == before.size() + 1;
      EXPECT_TRUE(c.stores ? stored && boxes.boxes.empty() : !boxes.boxes.empty());
      for (const auto& box : boxes.boxes)
        EXPECT_TRUE(box.text.find(" needs a value") == std::string::npos &&
                    box.text.find(" takes a") == std::string::npos)
            << box.text;
      continue;
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.refusal);
    EXPECT_EQ(boxes.boxes[0].type, mtError);
    EXPECT_EQ(SqlOf(form), "") << "no statement ran";
    EXPECT_EQ(db_->Rows("select * from Items order by id"), before);
    EXPECT_TRUE(form.Get<TEdit>(c.focus).Focused());
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(TextOf(form, "Edit" + std::to_string(i + 1)), c.values[i]) << "the typed row stays";
  }
}

TEST_P(SchemaCheck, CallbackValuesAreRefusedToo) {
  auto procs = InstallCallbacks({QueryCallback("Insert"), Describe({"Items", "id", "MaxPlusOne", "Edit1", "N", "P", ""}),
                                 Describe({"Items", "name", "", "Edit2", "T", "", ""}),
                                 Describe({"Items", "qty", "", "Edit3", "N", "", ""})});
  form_ = MakeFixtureForm(ItemsDesign({"", "", ""}), "DynBuild", procs);
  form_->Show();
  ASSERT_TRUE(Testing::Activate(*form_));
  SetText(*form_, "Edit2", "nut");
  SetText(*form_, "Edit3", "many");
  EXPECT_FALSE(form_->ExecAddUpdate(nullptr, "&Add"));
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back().text, "qty takes a whole number, and \"many\" is not one.");
  EXPECT_TRUE(form_->Get<TEdit>("Edit3").Focused());
  SetText(*form_, "Edit3", "12");
  EXPECT_TRUE(form_->ExecAddUpdate(nullptr, "&Add"));
  EXPECT_EQ(db_->Rows("select id, name, qty from Items"), (Rows{{"1", "nut", "12"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaCheck, vornik_test::AllEngines(), vornik_test::EngineName);

}  // namespace
