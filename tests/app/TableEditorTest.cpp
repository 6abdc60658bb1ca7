// Record editors for any table, end to end: the design that --new-form
// writes from a table's schema, opened as --form opens it and driven by
// clicks and typing, on SQLite and PostgreSQL; the faults of design files;
// the generator's messages.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AppFixture.h"
#include "FormGenerator.h"
#include "TableEditor.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Text.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

using vornik_test::Replace;

// One table: its schema, the rows typed into the boxes (in table order,
// an empty text for a box left empty), what the table then holds, and the
// first row retyped for an update.
struct EditorCase {
  const char* name;
  std::string ddl;    // empty: the sample table
  std::string table;  // as given to --new-form
  std::string select;  // the stored rows, columns in table order
  std::vector<std::vector<std::string>> typed;
  std::vector<std::vector<std::string>> stored;  // the rows that the adds made, in select order
  std::vector<std::string> retyped;              // the first added row as updated; empty: no key
};

const std::vector<EditorCase> kCases = {
    {"SampleTable", "", "Table1", "select SEQNUM, CODE, DESCRIPTION from Table1 where SEQNUM > 6 order by SEQNUM",
     {{"", "ANV-07", "Anvils"}, {"", "", "Kid's kite"}},
     {{"7", "ANV-07", "Anvils"}, {"8", "", "Kid's kite"}},
     {"7", "ANV-77", "Anvils, big"}},
    {"ColumnKindsAndNulls",
     "CREATE TABLE Parts (id INT NOT NULL PRIMARY KEY, name VARCHAR(30) NOT NULL, qty INT, "
     "price NUMERIC(8,2), due DATE, note TEXT)",
     "parts", "select id, name, qty, price, due, note from Parts order by id",
     {{"", "Anvil", "3", "7.25", "2025-04-30", "it's heavy"}, {"", "Bolt", "", "", "", ""}},
     {{"1", "Anvil", "3", "7.25", "2025-04-30", "it's heavy"}, {"2", "Bolt", "", "", "", ""}},
     {"1", "Anvil", "-5", "0.25", "2026-01-02", ""}},
    {"CompositeKeyAndQuotedNames",
     "CREATE TABLE \"OrderLine\" (\"OrderNo\" INT NOT NULL, \"Line\" INT NOT NULL, "
     "\"Item\" VARCHAR(20) NOT NULL, \"order\" VARCHAR(10), PRIMARY KEY (\"OrderNo\", \"Line\"))",
     "OrderLine", "select * from \"OrderLine\" order by \"OrderNo\", \"Line\"",
     {{"7", "1", "Chisel", "rush"}, {"7", "2", "Drill", ""}},
     {{"7", "1", "Chisel", "rush"}, {"7", "2", "Drill", ""}},
     {"7", "1", "Chisel", "later"}},
    {"QuotesInNames",
     "CREATE TABLE \"it\"\"s\" (id INT NOT NULL PRIMARY KEY, \"x\"\"y\" VARCHAR(20), \"semi;colon\" INT)",
     "it\"s", "select id, \"x\"\"y\", \"semi;colon\" from \"it\"\"s\" order by id",
     {{"", "one", "1"}, {"", "two", ""}},
     {{"1", "one", "1"}, {"2", "two", ""}},
     {"1", "uno", "-1"}},
    {"NoPrimaryKey", "CREATE TABLE Log (entry VARCHAR(40), n INT)", "Log", "select entry, n from Log order by n",
     {{"started", "1"}, {"stopped", "2"}},
     {{"started", "1"}, {"stopped", "2"}},
     {}},
};

class TableEditorBase : protected AppTestBase {
 protected:
  void StopEditor() {
    delete TableEditor;
    TableEditor = nullptr;
    StopAll();
  }
  // Writes the design to a file of its own and returns its path.
  std::string WriteDesign(const std::string& text, const std::string& name = "editor.form") {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  // Generates the design of a table and opens it as --form does.
  TTableEditor& OpenEditor(const std::string& table) {
    design = GenerateEditorDesign("TEST_DB", table);
    VornikpCreateEditor(WriteDesign(design.text));
    Testing::ProcessEvents();
    TableEditor->Show();
    EXPECT_TRUE(Testing::Activate(*TableEditor));
    return *TableEditor;
  }
  static TEdit& Box(TTableEditor& e, int n) { return *dynamic_cast<TEdit*>(e.FindComponent("Edit" + std::to_string(n))); }
  static std::vector<std::string> Items(TTableEditor& e) {
    std::vector<std::string> out;
    for (int i = 0; i < e.ListBox1->Items().Count(); ++i) out.push_back(e.ListBox1->Items().Strings(i));
    return out;
  }
  static int ItemOf(TTableEditor& e, const std::string& text) {
    const auto items = Items(e);
    const auto at = std::find(items.begin(), items.end(), text);
    return at == items.end() ? -1 : static_cast<int>(at - items.begin());
  }

  TGeneratedDesign design;
  vornik_test::TempFolder folder_{"vornik-editor"};
};

class TableEditorTest : public ::testing::TestWithParam<std::tuple<Engine, EditorCase>>, protected TableEditorBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(std::get<0>(GetParam()))) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  void TearDown() override { StopEditor(); }
};

// Generated, opened, and driven: Add, Update and Delete store what was
// typed, NULL for an empty box.
TEST_P(TableEditorTest, GeneratedEditorAddsUpdatesAndDeletes) {
  const EditorCase& c = std::get<1>(GetParam());
  if (!c.ddl.empty()) db->Exec(c.ddl);
  TTableEditor& e = OpenEditor(c.table);
  EXPECT_TRUE(boxes.boxes.empty()) << "opens without a warning: " << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  const int columns = static_cast<int>(c.typed.front().size());
  ASSERT_NE(e.FindComponent("Edit" + std::to_string(columns)), nullptr);
  EXPECT_EQ(e.FindComponent("Edit" + std::to_string(columns + 1)), nullptr);
  const bool keyed = !c.retyped.empty();
  EXPECT_EQ(e.Delete != nullptr, keyed);
  EXPECT_EQ(e.AddUpdate->Enabled(), keyed) << "no Update without a key";

  Testing::Click(*e.NewCancel);
  EXPECT_EQ(e.AddUpdate->Caption(), "&Add");
  EXPECT_TRUE(e.AddUpdate->Enabled());
  EXPECT_TRUE(e.FirstBox().Focused());
  for (const auto& row : c.typed) {
    for (int i = 0; i < columns; ++i)
      if (!row[static_cast<std::size_t>(i)].empty()) Testing::TypeText(Box(e, i + 1), row[static_cast<std::size_t>(i)]);
    Testing::Click(*e.AddUpdate);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    for (int i = 0; i < columns; ++i) EXPECT_EQ(Box(e, i + 1).Text(), "") << "emptied for the next row";
    EXPECT_TRUE(e.FirstBox().Focused());
  }
  EXPECT_EQ(db->Rows(c.select), c.stored);
  // Escape ends new-record mode as Cancel does.
  Testing::PressKey(e, "Escape");
  EXPECT_EQ(e.NewCancel->Caption(), "&New");
  EXPECT_EQ(e.AddUpdate->Enabled(), keyed);
  EXPECT_TRUE(e.ListBox1->Enabled());
  if (!keyed) return;

  // The list shows the display column; its item for the first added row
  // shows that row in the boxes.
  const std::vector<std::string>& first = c.stored.front();
  int item = -1;
  for (std::size_t i = 0; i < first.size() && item < 0; ++i)
    if (!first[i].empty() && !IsSqlNumberLiteral(first[i], true)) item = ItemOf(e, first[i]);
  ASSERT_GE(item, 0) << "the first added row is listed";
  Testing::ClickItem(*e.ListBox1, item);
  for (int i = 0; i < columns; ++i) EXPECT_EQ(Box(e, i + 1).Text(), first[static_cast<std::size_t>(i)]);
  for (int i = 0; i < columns; ++i)
    if (Box(e, i + 1).Text() != c.retyped[static_cast<std::size_t>(i)])
      Retype(e, Box(e, i + 1), c.retyped[static_cast<std::size_t>(i)]);
  Testing::Click(*e.AddUpdate);
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  std::vector<std::vector<std::string>> expected = c.stored;
  expected.front() = c.retyped;
  EXPECT_EQ(db->Rows(c.select), expected);

  item = -1;
  for (std::size_t i = 0; i < first.size() && item < 0; ++i)
    if (!c.retyped[i].empty() && !IsSqlNumberLiteral(c.retyped[i], true)) item = ItemOf(e, c.retyped[i]);
  ASSERT_GE(item, 0);
  Testing::ClickItem(*e.ListBox1, item);
  Testing::Click(*e.Delete);
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  expected.erase(expected.begin());
  EXPECT_EQ(db->Rows(c.select), expected);
  EXPECT_EQ(ItemOf(e, c.retyped[2 < c.retyped.size() ? 2 : 1]), -1);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Engine, EditorCase>>& info) {
  return vornik_test::EngineName({std::get<0>(info.param), info.index}) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Tables, TableEditorTest,
                         ::testing::Combine(vornik_test::AllEngines(), ::testing::ValuesIn(kCases)), CaseName);

// ---- the generator, the refusals and the window ----

class GeneratedEditorTest : public ::testing::TestWithParam<Engine>, protected TableEditorBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(GetParam())) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  void TearDown() override { StopEditor(); }
  bool IsSqlite() const { return GetParam() == Engine::SQLite; }
  bool Has(const std::string& part) const { return design.text.find(part) != std::string::npos; }
  // A table whose key is the two columns, written as SQL writes them.
  void ListsAnotherUsersChangeKeepingTheRow(const std::string& key1, const std::string& key2);
};

TEST_P(GeneratedEditorTest, TheDesignSaysWhatTheSchemaTells) {
  const std::string blob = IsSqlite() ? "BLOB" : "BYTEA";
  db->Exec("CREATE TABLE \"Stock\" (\"Id\" INT NOT NULL PRIMARY KEY, \"order\" VARCHAR(400), \"two words\" INT, pic " + blob +
           ", total NUMERIC(9,3) NOT NULL, at TIMESTAMP, ok BOOLEAN)");
  design = GenerateEditorDesign("TEST_DB", "Stock");
  const std::string t = IsSqlite() ? "Stock" : "\\\"Stock\\\"";  // as the design's strings write it
  const std::string id = IsSqlite() ? "Id" : "\\\"Id\\\"";
  EXPECT_TRUE(Has("Text = \"1 " + t + "." + id + " I P MaxPlusOne\"")) << design.text;
  EXPECT_TRUE(Has("Text = \"1 " + t + ".\\\"order\\\" S\""));
  EXPECT_TRUE(Has("Text = \"1 " + t + ".total N\""));
  EXPECT_TRUE(Has("Text = \"1 " + t + ".at D\""));
  EXPECT_TRUE(Has("Text = \"1 " + t + ".ok B\""));
  EXPECT_TRUE(Has("Items = \"Display " + t + ".\\\"order\\\"\", \"DataGroup 1\""));
  EXPECT_TRUE(Has("SQL = \"select * from " + t + " order by \\\"order\\\", " + id + "\""));
  EXPECT_TRUE(Has("#   order: ")) << "the comment describes each column";
  EXPECT_TRUE(Has("its box carries 255 of its 400 characters (capped)"));
  EXPECT_FALSE(Has("two words\\\"")) << "a name with a space is left out";
  EXPECT_FALSE(Has(".pic "));
  const std::vector<std::string> notes = {
      "The column two words has a space in its name; the editor leaves it out.",
      "The column pic holds binary data (" + std::string(IsSqlite() ? "BLOB" : "bytea") +
          "), which an edit box cannot carry; the editor leaves it out.",
      "The column order holds up to 400 characters; its box carries 255."};
  for (const std::string& n : notes) {
    EXPECT_NE(std::find(design.notes.begin(), design.notes.end(), n), design.notes.end()) << n;
    EXPECT_TRUE(Has("# " + n + "\n")) << n;
  }
  EXPECT_EQ(design.notes.size(), notes.size());

  // The design opens as it was written, without a warning.
  VornikpCreateEditor(WriteDesign(design.text));
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  EXPECT_EQ(dynamic_cast<TEdit*>(TableEditor->FindComponent("Edit2"))->MaxLength(), 255);
}

TEST_P(GeneratedEditorTest, TablesThatCannotBeHadAreToldApart) {
  db->Exec("CREATE TABLE \"two words\" (a INT PRIMARY KEY)");
  db->Exec(std::string("CREATE TABLE Pictures (data ") + (IsSqlite() ? "BLOB" : "BYTEA") + ")");
  db->Exec("CREATE TABLE Keyed (k VARCHAR(3) PRIMARY KEY, \"a.b\" INT)");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NoSuchTable", "Database alias 'TEST_DB' has no table NoSuchTable"},
      {"two words", "The table two words has a space in its name, which the editor's column texts cannot carry."},
      {"Pictures", "No column of the table " + std::string(IsSqlite() ? "Pictures" : "pictures") +
                       " can be carried by an edit box."},
  };
  for (const auto& [table, message] : cases) {
    SCOPED_TRACE(table);
    try {
      GenerateEditorDesign("TEST_DB", table);
      ADD_FAILURE() << "a design was written";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  try {
    GenerateEditorDesign("NO_SUCH_ALIAS", "Table1");
    ADD_FAILURE() << "a design was written";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("NO_SUCH_ALIAS"), std::string::npos) << e.Message();
  }
  // A text key is no generated key; a name with a dot is left out.
  design = GenerateEditorDesign("TEST_DB", "Keyed");
  EXPECT_TRUE(Has(".k S P\"")) << design.text;
  EXPECT_EQ(design.notes, (std::vector<std::string>{"The column a.b has a dot in its name; the editor leaves it out.",
                                                     "The editor carries no column of " +
                                                         std::string(IsSqlite() ? "Keyed" : "keyed") +
                                                         " outside its primary key: it adds and deletes rows, and "
                                                         "offers no Update."}));
}

// Max() of an empty table is NULL: a key gets its maximum plus one only
// where it cannot be NULL. SQLite takes a NULL into a key not declared NOT
// NULL, its row id (INTEGER PRIMARY KEY) aside, which SQLite numbers
// itself; PostgreSQL into none.
TEST_P(GeneratedEditorTest, AKeyIsMadeAsItsMaximumPlusOneOnlyWhereItCannotBeNull) {
  struct KeyCase {
    std::string type;
    bool generated;
    bool noted;  // the key is left to the user
  };
  const std::vector<KeyCase> cases = {
      {"INT NOT NULL PRIMARY KEY", true, false},
      {"INTEGER PRIMARY KEY", !IsSqlite(), false},
      {"INT PRIMARY KEY", !IsSqlite(), IsSqlite()},
      {"BIGINT PRIMARY KEY", !IsSqlite(), IsSqlite()},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const KeyCase& c = cases[i];
    SCOPED_TRACE(c.type);
    const std::string table = "Keys" + std::to_string(i);
    db->Exec("CREATE TABLE " + table + " (k " + c.type + ", name VARCHAR(10))");
    design = GenerateEditorDesign("TEST_DB", table);
    EXPECT_EQ(Has(".k I P MaxPlusOne\""), c.generated) << design.text;
    EXPECT_TRUE(Has(".k I P")) << design.text;
    const std::string note = "The key k can take a NULL (it is not declared NOT NULL): a new row's key made as "
                             "its maximum plus one would be stored empty on an empty table, so the editor "
                             "leaves the key to the user, who types it for each new row.";
    EXPECT_EQ(design.notes, !c.noted ? std::vector<std::string>{} : std::vector<std::string>{note});
    EXPECT_EQ(Has("# " + note + "\n"), c.noted);
  }

  // The first row of an empty table: with a generated key it gets 1; a key
  // left to the user must be typed.
  TTableEditor& e = OpenEditor("Keys2");
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  Testing::Click(*e.NewCancel);
  Testing::TypeText(Box(e, 2), "first");
  Testing::Click(*e.AddUpdate);
  if (IsSqlite()) {
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "k needs a value: the column cannot be left empty.");
    EXPECT_TRUE(Box(e, 1).Focused());
    EXPECT_TRUE(db->Rows("select k, name from Keys2").empty());
    Testing::TypeText(Box(e, 1), "1");
    Testing::Click(*e.AddUpdate);
    EXPECT_EQ(boxes.boxes.size(), 1u);
  }
  EXPECT_EQ(db->Rows("select k, name from Keys2"), (Rows{{"1", "first"}}));
}

TEST_P(GeneratedEditorTest, ValuesAreRefusedBeforeTheStatementWithTheFocusOnTheirBox) {
  db->Exec("CREATE TABLE Parts (id INT NOT NULL PRIMARY KEY, name VARCHAR(30) NOT NULL, qty INT)");
  TTableEditor& e = OpenEditor("Parts");
  Testing::Click(*e.NewCancel);
  Testing::TypeText(Box(e, 3), "three");
  Testing::Click(*e.AddUpdate);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "name needs a value: the column cannot be left empty.");
  EXPECT_TRUE(Box(e, 2).Focused());
  Testing::TypeText(Box(e, 2), "nut");
  Testing::Click(*e.AddUpdate);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, "qty takes a whole number, and \"three\" is not one.");
  EXPECT_TRUE(Box(e, 3).Focused());
  EXPECT_EQ(Box(e, 2).Text(), "nut") << "the typed row stays";
  EXPECT_TRUE(db->Rows("select * from Parts").empty());
  Retype(e, Box(e, 3), "3");
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(db->Rows("select id, name, qty from Parts"), (Rows{{"1", "nut", "3"}}));
}

// A box carries 255 characters: an update that changes a box whose value
// is longer would cut it, so it is refused; one that leaves that box as
// shown sets only the other columns.
TEST_P(GeneratedEditorTest, AnUpdateDoesNotCutALongerValue) {
  db->Exec("CREATE TABLE Notes (id INT PRIMARY KEY, body VARCHAR(400), tag VARCHAR(10))");
  const std::string body(300, 'b');
  db->Exec("INSERT INTO Notes (id, body, tag) VALUES (1, '" + body + "', 'x')");
  TTableEditor& e = OpenEditor("Notes");
  EXPECT_EQ(Box(e, 2).Text(), std::string(255, 'b'));
  Retype(e, Box(e, 3), "y");
  Testing::Click(*e.AddUpdate);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  EXPECT_EQ(db->Rows("select body, tag from Notes"), (Rows{{body, "y"}}));
  Retype(e, Box(e, 2), std::string(254, 'b'));
  Testing::Click(*e.AddUpdate);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "body holds 300 characters, more than the 255 that its box shows. An update would cut it, so "
            "the row was not changed.");
  EXPECT_EQ(db->Rows("select body, tag from Notes"), (Rows{{body, "y"}}));
  Testing::Click(*e.Delete);
  EXPECT_TRUE(db->Rows("select body from Notes").empty()) << "a delete cuts nothing";
}

// Dates and times keep their microseconds and time zones in the list and
// the boxes, and an update writes them back unchanged. Here the key is a
// time stamp, which the list shows: two keys a microsecond apart.
TEST_P(GeneratedEditorTest, DatesAndTimesShowAndUpdateAsTheDatabaseWritesThem) {
  db->Exec("CREATE TABLE Readings (taken TIMESTAMP WITH TIME ZONE NOT NULL PRIMARY KEY, local TIMESTAMP, "
           "day DATE, tod TIME WITH TIME ZONE, n INT)");
  db->Exec("INSERT INTO Readings VALUES ('2025-04-28 09:15:00.123456+00', '2025-04-28 09:15:00.654321', "
           "'2025-04-28', '09:15:00.000001+02', 1)");
  db->Exec("INSERT INTO Readings VALUES ('2025-04-28 09:15:00.123457+00', '2025-04-29 23:59:59.999999', "
           "'0044-03-15 BC', '23:59:59.999999-05:30', 2)");
  const std::string asText =
      "select CAST(taken AS TEXT), CAST(local AS TEXT), CAST(day AS TEXT), CAST(tod AS TEXT), n "
      "from Readings order by taken";
  Rows written = db->Rows(asText);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_NE(written[1][0].find("09:15:00.123457"), std::string::npos) << written[1][0];

  TTableEditor& e = OpenEditor("Readings");
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  EXPECT_EQ(Items(e), (std::vector<std::string>{written[0][0], written[1][0]}));
  Testing::ClickItem(*e.ListBox1, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Box(e, i + 1).Text(), written[1][static_cast<std::size_t>(i)]);
  Retype(e, Box(e, 5), "7");
  Testing::Click(*e.AddUpdate);
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  written[1][4] = "7";
  EXPECT_EQ(db->Rows(asText), written);
}

TEST_P(GeneratedEditorTest, TheWindowKeepsItsDesignSizeAndEscapeCancelsOnlyANewRow) {
  TTableEditor& e = OpenEditor("Table1");
  const int width = static_cast<int>(std::lround(e.Width() * Testing::DesignScale()));
  const int height = static_cast<int>(std::lround(e.Height() * Testing::DesignScale()));
  const Testing::ScreenRect after = Testing::ResizeByUser(e, width / 3, height / 3);
  EXPECT_EQ(after.width, width);
  EXPECT_EQ(after.height, height);
  for (const char* button : {"NewCancel", "Delete", "AddUpdate"}) {
    auto& b = *dynamic_cast<TControl*>(e.FindComponent(button));
    const Testing::ScreenRect r = Testing::WidgetGeometry(b);
    EXPECT_LE(r.left + r.width, after.width) << button;
    EXPECT_LE(r.top + r.height, after.height) << button;
  }

  Testing::ClickItem(*e.ListBox1, 2);
  const std::string shown = Box(e, 2).Text();
  Testing::PressKey(e, "Escape");
  EXPECT_EQ(e.NewCancel->Caption(), "&New");
  EXPECT_EQ(Box(e, 2).Text(), shown) << "nothing happens in browse mode";
  EXPECT_EQ(e.ListBox1->ItemIndex(), 2);
  Testing::Click(*e.NewCancel);
  Testing::TypeText(Box(e, 2), "TYPED");
  Testing::PressKey(e, "Escape");
  EXPECT_EQ(e.NewCancel->Caption(), "&New");
  EXPECT_EQ(e.ListBox1->ItemIndex(), 0);
  EXPECT_TRUE(e.ListBox1->Focused());
  EXPECT_EQ(db->Rows("select count(*) from Table1"), (Rows{{"6"}}));
  EXPECT_TRUE(boxes.boxes.empty());
}

// Another user's change is listed, the selected row kept by its key of two
// quoted columns.
TEST_P(GeneratedEditorTest, AnotherUsersChangeIsListedWithTheRowKeptByItsKey) {
  ListsAnotherUsersChangeKeepingTheRow("\"OrderNo\"", "\"Line\"");
}

// The key's names are kept as a list: a ";" in them is a character like
// any other.
TEST_P(GeneratedEditorTest, AKeyWhoseNamesHoldASemicolonKeepsTheRow) {
  ListsAnotherUsersChangeKeepingTheRow("\"no;1\"", "\"no;2\"");
}

void GeneratedEditorTest::ListsAnotherUsersChangeKeepingTheRow(const std::string& key1, const std::string& key2) {
  db->Exec("CREATE TABLE \"OrderLine\" (" + key1 + " INT NOT NULL, " + key2 + " INT NOT NULL, "
           "\"Item\" VARCHAR(20) NOT NULL, PRIMARY KEY (" + key1 + ", " + key2 + "))");
  if (!IsSqlite())
    db->Exec("CREATE TRIGGER OrderLineChanged AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON \"OrderLine\" "
             "FOR EACH STATEMENT EXECUTE FUNCTION vornik_notify_change()");
  for (const char* row : {"(7, 1, 'Chisel')", "(7, 2, 'Drill')", "(8, 1, 'Anvil')"})
    db->Exec(std::string("INSERT INTO \"OrderLine\" VALUES ") + row);
  TTableEditor& e = OpenEditor("OrderLine");
  Testing::ClickItem(*e.ListBox1, ItemOf(e, "Drill"));
  ASSERT_EQ(Box(e, 2).Text(), "2");
  SecondSession other("OTHER USER");
  other.Exec("INSERT INTO \"OrderLine\" VALUES (7, 3, 'Bolt')");
  const std::vector<std::string> now = {"Anvil", "Bolt", "Chisel", "Drill"};
  ASSERT_TRUE(Testing::WaitUntil([&] { return Items(e) == now; }));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 3);
  EXPECT_EQ((std::vector<std::string>{Box(e, 1).Text(), Box(e, 2).Text(), Box(e, 3).Text()}),
            (std::vector<std::string>{"7", "2", "Drill"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, GeneratedEditorTest, vornik_test::AllEngines(), vornik_test::EngineName);

// ---- design files that cannot be opened ----

class DesignFileTest : public ::testing::Test, protected TableEditorBase {
 protected:
  void SetUp() override { ASSERT_TRUE(StartDatabase(Engine::SQLite)); }
  void TearDown() override { StopEditor(); }
};

// The design without the block of that component (its heading line and
// its indented property lines).
std::string WithoutBlock(const std::string& design, const std::string& heading) {
  std::size_t at = design.find(heading + "\n");
  EXPECT_NE(at, std::string::npos) << heading;
  if (at == std::string::npos) return design;
  std::size_t end = design.find('\n', at) + 1;
  while (end < design.size() && design[end] == ' ') end = design.find('\n', end) + 1;
  return design.substr(0, at) + design.substr(end);
}

TEST_F(DesignFileTest, FaultsNameTheFileAndTheLineAndEndTheStart) {
  const std::string good = GenerateEditorDesign("TEST_DB", "Table1").text;
  auto lineOf = [&](const std::string& part) {
    const std::size_t at = good.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return std::to_string(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n') + 1);
  };
  // The list query without persistent fields: its fields are what it gives.
  const std::string bareList =
      WithoutBlock(WithoutBlock(WithoutBlock(good, "FillListBoxSEQNUM: TIntegerField"), "FillListBoxCODE: TStringField"),
                   "FillListBoxDESCRIPTION: TStringField");
  const std::string designOpened = "  Active = false\n  AfterOpen = FillListBoxAfterOpen";
  auto opened = [&](const std::string& handler) {
    return Replace(good, designOpened, "  Active = true\n  AfterOpen = " + handler);
  };
  struct FaultCase {
    const char* name;
    std::string design;
    std::string message;  // after "<file>, line "
  };
  const std::vector<FaultCase> cases = {
      {"syntax", Replace(good, "  Caption = \"&New\"", "  Caption \"&New\""),
       lineOf("  Caption = \"&New\"") + ": expected \"=\" after 'Caption'"},
      {"unknown class", Replace(good, "Label2: TLabel", "Label2: TLable"), lineOf("Label2: TLabel") + ": unknown class 'TLable'"},
      {"another form class", Replace(good, "Editor: TTableEditor", "Editor: TForm2"),
       lineOf("Editor: TTableEditor") + ": the first block must be the form, of class TTableEditor, not 'TForm2'"},
      {"column text", Replace(good, "\"1 Table1.CODE S\"", "\"one Table1.CODE S\""),
       lineOf("Edit2: TEdit") + ": Edit2: its text \"one Table1.CODE S\" does not start with a group number and a space"},
      {"column text without type", Replace(good, "\"1 Table1.CODE S\"", "\"1 Table1.CODE\""),
       lineOf("Edit2: TEdit") + ": Edit2: its text \"1 Table1.CODE\" has no type letter after Table1.CODE"},
      {"no display item", Replace(good, "Items = \"Display Table1.CODE\", \"DataGroup 1\"", "Items = \"DataGroup 1\""),
       lineOf("Editor: TTableEditor") + ": Editor: no list box has a \"Display TABLE.COLUMN\" item"},
      {"display item without its column", Replace(good, "\"Display Table1.CODE\"", "\"Display \""),
       lineOf("ListBox1: TListBox") + ": ListBox1: its item \"Display \" names no column to list"},
      {"display item of a column without a field",
       Replace(good, "\"Display Table1.CODE\"", "\"Display Table1.NOTES\""),
       lineOf("ListBox1: TListBox") +
           ": ListBox1: its item \"Display Table1.NOTES\" lists NOTES, which the list query FillListBox does not give"},
      {"no statement query", Replace(good, "SQL = \"INSERT\", \"UPDATE\", \"DELETE\"", "SQL = \"select 1\""),
       lineOf("Query1: TQuery") + ": Query1: a second list query; the form lists the rows of one"},
      {"a query without SQL", Replace(good, "  SQL = \"INSERT\", \"UPDATE\", \"DELETE\"\n", ""),
       lineOf("Query1: TQuery") +
           ": Query1: a query without SQL: the list query needs a statement, the other one the statement kinds "
           "(\"INSERT\", \"UPDATE\", \"DELETE\")"},
      {"button name", Replace(good, "NewCancel: TButton", "NewCancel1: TButton"),
       lineOf("Editor: TTableEditor") + ": Editor: the form needs a button named NewCancel"},
      {"group number that is none", Replace(good, "\"DataGroup 1\"", "\"DataGroup x\""),
       lineOf("ListBox1: TListBox") + ": ListBox1: its item \"DataGroup x\" does not give a group number after DataGroup"},
      {"list box without items", Replace(good, "DataSource1: TDataSource", "ListBox2: TListBox\nDataSource1: TDataSource"),
       lineOf("DataSource1: TDataSource") +
           ": ListBox2: a list box without items; the form reads the first item of each list box"},
      // What the first opening of the list finds.
      {"list query on a missing table", Replace(good, "select * from Table1 order by CODE, SEQNUM", "select * from NoSuch"),
       lineOf("FillListBox: TQuery") + ": FillListBox: no such table: NoSuch"},
      {"list query without a persistent field's column",
       Replace(good, "select * from Table1 order by CODE, SEQNUM", "select SEQNUM, DESCRIPTION from Table1"),
       lineOf("FillListBox: TQuery") + ": FillListBox: field FillListBoxCODE (CODE) is not a column of the result"},
      {"display item of a column that the list lacks", Replace(bareList, "\"Display Table1.CODE\"", "\"Display Table1.NOPE\""),
       lineOf("ListBox1: TListBox") + ": ListBox1: the list query FillListBox gives no field NOPE"},
      {"column box of a column that the list lacks",
       Replace(bareList, "select * from Table1 order by CODE, SEQNUM", "select CODE, DESCRIPTION from Table1"),
       lineOf("Edit1: TEdit") + ": Edit1: the list query FillListBox gives no field SEQNUM"},
      // A list query that the design opens: its faults, and handlers that
      // would run before the form has been created.
      {"opened list query on a missing table",
       Replace(opened("FillListBoxAfterOpen"), "select * from Table1 order by CODE, SEQNUM", "select * from NoSuch"),
       lineOf("FillListBox: TQuery") + ": FillListBox: no such table: NoSuch"},
      {"list click on opening", opened("ListBox1Click"),
       lineOf("  AfterOpen = FillListBoxAfterOpen") +
           ": FillListBox: ListBox1Click runs here while the form loads, before its creation handler has set it "
           "up; name it for an event that comes later"},
      {"new or cancel on opening", opened("NewCancelClick"),
       lineOf("  AfterOpen = FillListBoxAfterOpen") +
           ": FillListBox: NewCancelClick runs here while the form loads, before its creation handler has set "
           "it up; name it for an event that comes later"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    const std::string path = WriteDesign(c.design, std::string(c.name) + ".form");
    EXPECT_EQ(VornikpEditorMain(path), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].type, mtError);
    EXPECT_EQ(boxes.boxes[0].text, path + ", line " + c.message);
    EXPECT_TRUE(!TableEditor || !TableEditor->Visible()) << "no window was shown";
    delete TableEditor;
    TableEditor = nullptr;
  }
  boxes.boxes.clear();
  const std::string missing = (folder_ / "missing.form").string();
  EXPECT_EQ(VornikpEditorMain(missing), 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "cannot read the design file " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace app_test
