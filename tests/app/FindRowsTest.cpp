// Finding rows in a generated editor, through the real window on both
// engines: the lookup of a foreign key (searched on the server, prefix
// first, 50 at a time, Enter takes the key, the stored key's name, an
// unknown key refused), the filter over the list (narrowing, the count,
// Escape, a refresh that keeps it), and the design that carries both.
#include <filesystem>
#include <fstream>

#include "AppFixture.h"
#include "FormGenerator.h"
#include "RowFinders.h"
#include "TableEditor.h"
#include "tests/support/TempFolder.h"

namespace app_test {
namespace {

class FindRowsTest : public ::testing::TestWithParam<Engine>, protected AppTestBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(GetParam())) GTEST_SKIP() << vornik_test::kNoPostgres;
    db->Exec("CREATE TABLE album (albumid INT NOT NULL PRIMARY KEY, title VARCHAR(60) NOT NULL)");
    db->Exec("CREATE TABLE track (trackid INT NOT NULL PRIMARY KEY, name VARCHAR(60), "
             "albumid INT REFERENCES album (albumid))");
    // 120 albums "Album 1001" to "Album 1120", and three blue ones.
    db->Exec("INSERT INTO album (albumid, title) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
             "WHERE i < 120) SELECT i, 'Album ' || (1000 + i) FROM n");
    db->Exec("INSERT INTO album VALUES (201, 'Rooms of Blue Gravel'), (202, 'Bluemarrow'), (203, 'Blue Kettle Rain')");
    // 3,503 tracks, 12 of them with a zebra.
    db->Exec("INSERT INTO track (trackid, name, albumid) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
             "FROM n WHERE i < 3503) SELECT i, CASE WHEN i % 290 = 0 THEN 'Zebra ' || i ELSE 'Track ' || i END, "
             "1 + i % 120 FROM n");
  }
  void TearDown() override {
    delete TableEditor;
    TableEditor = nullptr;
    StopAll();
  }
  TTableEditor& Open(const std::string& text) {
    const std::string path = (folder_ / "track.form").string();
    std::ofstream(path) << text;
    VornikpCreateEditor(path);
    Testing::ProcessEvents();
    TableEditor->Show();
    EXPECT_TRUE(Testing::Activate(*TableEditor));
    return *TableEditor;
  }
  TTableEditor& OpenTrack() {
    design = GenerateEditorDesign("TEST_DB", "track");
    return Open(design.text);
  }
  static TEdit& Box(TTableEditor& e, int n) { return *dynamic_cast<TEdit*>(e.FindComponent("Edit" + std::to_string(n))); }
  static TLookupBox& Lookup(TTableEditor& e) { return *dynamic_cast<TLookupBox*>(e.FindComponent("Lookup3")); }
  static TFilterBox& Filter(TTableEditor& e) { return *dynamic_cast<TFilterBox*>(e.FindComponent("Filter1")); }
  static std::vector<std::string> Names(TLookupBox& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.SuggestionCount(); ++i) out.push_back(l.Suggestion(i).name);
    return out;
  }

  TGeneratedDesign design;
  vornik_test::TempFolder folder_{"vornik-find-rows"};
};

// The cases of one engine's own index.
class FindRowsOnPostgreSQL : public FindRowsTest {};
class FindRowsOnSQLite : public FindRowsTest {};

TEST_P(FindRowsTest, TheDesignCarriesTheLookupAndTheFilter) {
  TTableEditor& e = OpenTrack();
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  TLookupBox& lookup = Lookup(e);
  EXPECT_EQ(lookup.KeyBox(), &Box(e, 3));
  EXPECT_EQ(lookup.LookupTable(), "album");
  EXPECT_EQ(lookup.LookupKey(), "albumid");
  EXPECT_EQ(lookup.LookupDisplay(), "title") << "the referenced table's listed column";
  EXPECT_EQ(Filter(e).ListBox(), e.ListBox1);
  // Beside its box, and the filter above the list.
  EXPECT_GT(lookup.Left(), Box(e, 3).Left() + Box(e, 3).Width());
  EXPECT_EQ(lookup.Top(), Box(e, 3).Top());
  EXPECT_LT(Filter(e).Top() + Filter(e).Height(), e.ListBox1->Top());
  const std::string index = GetParam() == Engine::SQLite
                                ? "CREATE INDEX album_title_lookup ON album (title COLLATE NOCASE, albumid)"
                                : "CREATE INDEX album_title_lookup ON album ((lower(title) COLLATE \"C\"), albumid)";
  EXPECT_NE(design.text.find(index), std::string::npos) << "the note gives the index\n" << design.text;
  // The index that the note gives is one the database takes.
  db->Exec(index);

  // A key of two columns is left as plain boxes, with a note.
  db->Exec("CREATE TABLE disc (albumid INT NOT NULL, side INT NOT NULL, PRIMARY KEY (albumid, side))");
  db->Exec("CREATE TABLE song (id INT NOT NULL PRIMARY KEY, albumid INT, side INT, title VARCHAR(20), "
           "FOREIGN KEY (albumid, side) REFERENCES disc (albumid, side))");
  const TGeneratedDesign song = GenerateEditorDesign("TEST_DB", "song");
  EXPECT_EQ(song.text.find("TLookupBox"), std::string::npos);
  EXPECT_NE(song.text.find("The foreign key (albumid, side) to disc has more than one column"), std::string::npos);
}

// On PostgreSQL the note also gives a trigram index, which the planner
// takes for a text in the middle of a name, for the lookup's statement and
// for the filter's condition alike.
TEST_P(FindRowsOnPostgreSQL, TheNotesTrigramIndexServesATextInTheMiddle) {
  TTableEditor& e = OpenTrack();
  const std::string prefix = "make this index too: ";
  const std::size_t at = design.text.find(prefix);
  ASSERT_NE(at, std::string::npos) << design.text;
  std::string statements = design.text.substr(at + prefix.size());
  statements = statements.substr(0, statements.find('\n'));
  EXPECT_EQ(statements, "CREATE EXTENSION IF NOT EXISTS pg_trgm; CREATE INDEX album_title_search ON album USING gin "
                        "((lower(title) COLLATE \"C\") gin_trgm_ops)");
  for (std::size_t from = 0; from < statements.size();) {
    const std::size_t end = std::min(statements.find("; ", from), statements.size());
    db->Exec(statements.substr(from, end - from));
    from = end + 2;
  }
  TDatabase& server = *TDatabase::Find(e.FillListBox->DatabaseName());
  for (const std::string& s : ContainsIndexStatements(server, "track", "name")) db->Exec(s);
  db->Exec("INSERT INTO album SELECT i, 'Album ' || i FROM generate_series(2000, 60000) i");
  db->Exec("INSERT INTO track SELECT i, 'Track ' || i, 1 FROM generate_series(4000, 60000) i");
  db->Exec("ANALYZE album");
  db->Exec("ANALYZE track");
  auto plan = [&](const std::string& sql) {
    std::string text;
    for (const auto& row : db->Rows("EXPLAIN " + sql)) text += row.at(0) + "\n";
    return text;
  };
  const std::string title = FoldedText(server, "title"), name = FoldedText(server, "name");
  const std::string lookup = plan("select albumid, title from album where " + title + " like " +
                                  FoldedPattern(server, "'%kind%'") + " escape '\\' and not " + title + " like " +
                                  FoldedPattern(server, "'kind%'") + " escape '\\' order by " + title +
                                  ", albumid limit 51 offset 0");
  EXPECT_NE(lookup.find("Bitmap Index Scan on album_title_search"), std::string::npos) << lookup;
  const std::string filter = plan("select trackid, name from track where " + name + " like " +
                                  FoldedPattern(server, "'%zebra 2%'") + " escape '\\' order by name");
  EXPECT_NE(filter.find("Bitmap Index Scan on track_name_search"), std::string::npos) << filter;
}

// SQLite: with the full-text tables that the note gives, a text of three
// characters or more in the middle of a name is read through them, for
// the lookup and the filter; their triggers keep them current.
TEST_P(FindRowsOnSQLite, SQLitesSearchTablesFindATextInTheMiddle) {
  {
    TTableEditor& first = OpenTrack();
    EXPECT_NE(design.text.find("make this index too: CREATE VIRTUAL TABLE album_title_search USING fts5(title"),
              std::string::npos)
        << design.text;
    TDatabase& server = *TDatabase::Find(first.FillListBox->DatabaseName());
    for (const auto& [table, column] : {std::pair{"album", "title"}, std::pair{"track", "name"}})
      for (const std::string& s : ContainsIndexStatements(server, table, column)) db->Exec(s);
    delete TableEditor;
    TableEditor = nullptr;
  }
  db->Exec("INSERT INTO album VALUES (204, 'Marrow Blue')");
  db->Exec("UPDATE album SET title = 'Rooms of Red Gravel' WHERE albumid = 201");
  db->Exec("INSERT INTO track VALUES (4000, 'Zebra 2999', 1)");
  TTableEditor& e = OpenTrack();
  TLookupBox& lookup = Lookup(e);
  lookup.SetText("");
  Testing::TypeText(lookup, "LUE");
  EXPECT_EQ(Names(lookup), (std::vector<std::string>{"Blue Kettle Rain", "Bluemarrow", "Marrow Blue"}));
  // Read through the full-text table: a row that it has forgotten is not
  // found, but for a text of two characters, which it does not serve.
  db->Exec("INSERT INTO album_title_search (album_title_search, rowid, title) VALUES ('delete', (SELECT rowid FROM "
           "album WHERE albumid = 202), 'Bluemarrow')");
  lookup.SetText("");
  Testing::TypeText(lookup, "lue");
  EXPECT_EQ(Names(lookup), (std::vector<std::string>{"Blue Kettle Rain", "Marrow Blue"}));
  lookup.SetText("");
  Testing::TypeText(lookup, "lu");
  EXPECT_EQ(Names(lookup), (std::vector<std::string>{"Blue Kettle Rain", "Bluemarrow", "Marrow Blue"}));

  TFilterBox& filter = Filter(e);
  Testing::TypeText(filter, "EBRA 2");
  EXPECT_EQ(e.ListBox1->Items().Count(), 6);  // Zebra 290, 2030, 2320, 2610, 2900, 2999
  EXPECT_EQ(filter.CountText(), "6 of 3,504");
  db->Exec("INSERT INTO track_name_search (track_name_search, rowid, name) VALUES ('delete', (SELECT rowid FROM "
           "track WHERE trackid = 290), 'Zebra 290')");
  filter.SetText("");
  Testing::TypeText(filter, "ebra 2");
  EXPECT_EQ(e.ListBox1->Items().Count(), 5) << "read through the full-text table";
  filter.SetText("");
  Testing::TypeText(filter, "eb");
  EXPECT_EQ(e.ListBox1->Items().Count(), 13);
}

TEST_P(FindRowsTest, TheLookupSearchesTheServerAndEnterTakesTheKey) {
  TTableEditor& e = OpenTrack();
  TLookupBox& lookup = Lookup(e);
  // The first row's stored key shows its name, never searched for.
  // "Track 1" is listed first; its album is 2.
  EXPECT_EQ(Box(e, 2).Text(), "Track 1");
  EXPECT_EQ(Box(e, 3).Text(), "2");
  EXPECT_EQ(lookup.Text(), "Album 1002");
  EXPECT_FALSE(lookup.SuggestionsShown());

  // Ignoring case, those that start with the text first, then those that
  // contain it.
  lookup.SetText("");
  Testing::TypeText(lookup, "bLUe");
  EXPECT_TRUE(lookup.SuggestionsShown());
  EXPECT_EQ(Names(lookup), (std::vector<std::string>{"Blue Kettle Rain", "Bluemarrow"})) << "shown at once";
  EXPECT_TRUE(lookup.MoreSuggestions());
  // Those that only contain it follow, read once the first are shown.
  EXPECT_TRUE(Testing::WaitUntil([&] { return lookup.SuggestionCount() == 3; }, 2000));
  EXPECT_EQ(Names(lookup), (std::vector<std::string>{"Blue Kettle Rain", "Bluemarrow", "Rooms of Blue Gravel"}));
  EXPECT_FALSE(lookup.MoreSuggestions());
  // A wildcard typed is a character; a text that no name starts with
  // finds those that contain it at once.
  Testing::TypeText(lookup, "%");
  EXPECT_EQ(lookup.SuggestionCount(), 0);
  EXPECT_FALSE(lookup.SuggestionsShown());
  lookup.SetText("");
  Testing::TypeText(lookup, "of bl");
  EXPECT_EQ(Names(lookup), (std::vector<std::string>{"Rooms of Blue Gravel"}));

  // 50 at a time; moving past the last asks for the next 50.
  lookup.SetText("");
  Testing::TypeText(lookup, "album 1");
  EXPECT_EQ(lookup.SuggestionCount(), 50);
  EXPECT_TRUE(lookup.MoreSuggestions());
  EXPECT_EQ(lookup.Suggestion(0).name, "Album 1001");
  for (int i = 0; i < 50; ++i) Testing::PressKey(e, "Down");
  EXPECT_EQ(lookup.SuggestionCount(), 100);
  EXPECT_EQ(lookup.CurrentSuggestion(), 50);
  EXPECT_EQ(lookup.Suggestion(50).name, "Album 1051");
  for (int i = 0; i < 60; ++i) Testing::PressKey(e, "Down");
  EXPECT_EQ(lookup.SuggestionCount(), 120);
  EXPECT_FALSE(lookup.MoreSuggestions());

  // Arrows choose, Enter takes the key into the key box, as typed.
  lookup.SetText("");
  Testing::TypeText(lookup, "blue");
  Testing::PressKey(e, "Down");
  Testing::PressKey(e, "Return");
  EXPECT_EQ(Box(e, 3).Text(), "202");
  EXPECT_TRUE(Box(e, 3).Modified());
  EXPECT_EQ(lookup.Text(), "Bluemarrow");
  EXPECT_FALSE(lookup.SuggestionsShown());
  const std::string trackid = Box(e, 1).Text();
  Testing::Click(*e.AddUpdate);
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  EXPECT_EQ(db->Rows("select albumid from track where trackid = " + trackid), (Rows{{"202"}}));
  EXPECT_EQ(lookup.Text(), "Bluemarrow") << "shown again after the list is read";

  // A key typed into the key box shows its name.
  Testing::TypeText(Box(e, 3), "0");  // album 2020: none
  EXPECT_EQ(lookup.Text(), "");
}

// F2 opens the key's row in an editor of the referenced table.
TEST_P(FindRowsTest, F2OpensTheRowInAnEditorOfItsOwn) {
  TTableEditor& e = OpenTrack();
  e.ListBox1->SetItemIndex(5);
  e.ListBox1Click(e.ListBox1);
  const std::string key = Box(e, 3).Text();
  const std::string name = Lookup(e).Text();
  ASSERT_FALSE(name.empty());
  Lookup(e).SetFocus();
  Testing::PressKey(e, "F2");
  TTableEditor* album = e.OpenedRowEditor();
  ASSERT_NE(album, nullptr);
  EXPECT_TRUE(Testing::WidgetShown(*album));
  EXPECT_EQ(Box(*album, 1).Text(), key);
  EXPECT_EQ(Box(*album, 2).Text(), name);
  EXPECT_EQ(album->ListBox1->Items().Strings(album->ListBox1->ItemIndex()), name);
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  // The editor goes with the lookup's form, which goes with the focus in
  // its lookup box.
  Lookup(e).SetFocus();
}

// A key into the form's own table: F2 selects its row in the list.
TEST_P(FindRowsTest, F2OnAKeyIntoTheOwnTableSelectsItsRow) {
  db->Exec("CREATE TABLE staff (id INT NOT NULL PRIMARY KEY, name VARCHAR(20) NOT NULL, boss INT REFERENCES staff (id))");
  db->Exec("INSERT INTO staff VALUES (1, 'Ada', NULL), (2, 'Bob', 1), (3, 'Cy', 2)");
  design = GenerateEditorDesign("TEST_DB", "staff");
  TTableEditor& e = Open(design.text);
  e.ListBox1->SetItemIndex(2);  // Cy, whose boss is Bob
  e.ListBox1Click(e.ListBox1);
  EXPECT_EQ(Lookup(e).Text(), "Bob");
  Lookup(e).SetFocus();
  Testing::PressKey(e, "F2");
  EXPECT_EQ(e.OpenedRowEditor(), nullptr);
  EXPECT_EQ(e.ListBox1->ItemIndex(), 1);
  EXPECT_EQ(Box(e, 2).Text(), "Bob");
  EXPECT_EQ(Lookup(e).Text(), "Ada");
}

TEST_P(FindRowsTest, AnUnknownKeyIsRefusedNamingTheColumnAndTheTable) {
  TTableEditor& e = OpenTrack();
  const std::string trackid = Box(e, 1).Text();
  const Rows before = db->Rows("select albumid from track where trackid = " + trackid);
  Box(e, 3).SetText("");
  Testing::TypeText(Box(e, 3), "9999");
  Testing::Click(*e.AddUpdate);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "albumid: the table album holds no row with the key 9999, so the row was not stored.");
  EXPECT_EQ(db->Rows("select albumid from track where trackid = " + trackid), before);
  EXPECT_TRUE(Box(e, 3).Focused());
  EXPECT_EQ(Box(e, 3).Text(), "9999") << "the typed row is kept";

  // A design whose lookup names what the table lacks is refused.
  delete TableEditor;
  TableEditor = nullptr;
  std::string text = design.text;
  const std::string display = "LookupDisplay = \"title\"";
  text.replace(text.find(display), display.size(), "LookupDisplay = \"nosuch\"");
  try {
    Open(text);
    ADD_FAILURE() << "the design opened";
  } catch (const std::exception& fault) {
    EXPECT_NE(std::string(fault.what()).find("Lookup3: the table album has no column nosuch"), std::string::npos)
        << fault.what();
  }
}

TEST_P(FindRowsTest, TheFilterNarrowsTheListOnTheServerAndARefreshKeepsIt) {
  TTableEditor& e = OpenTrack();
  TFilterBox& filter = Filter(e);
  EXPECT_EQ(e.ListBox1->Items().Count(), 3503);
  EXPECT_EQ(filter.CountText(), "3,503");
  Testing::TypeText(filter, "ZEB");
  EXPECT_EQ(e.ListBox1->Items().Count(), 12);
  EXPECT_EQ(filter.CountText(), "12 of 3,503");
  EXPECT_EQ(e.ListBox1->Items().Strings(0), "Zebra 1160");
  EXPECT_EQ(Box(e, 2).Text(), "Zebra 1160") << "the first row is shown";
  Testing::PressKey(e, "Down");
  EXPECT_TRUE(e.ListBox1->Focused()) << "Down goes on to the list";
  filter.SetFocus();
  // A quote typed goes as a parameter.
  Testing::TypeText(filter, "'");
  EXPECT_EQ(e.ListBox1->Items().Count(), 0);
  EXPECT_EQ(filter.CountText(), "0 of 3,503");
  Testing::PressKey(e, "Backspace");
  EXPECT_EQ(e.ListBox1->Items().Count(), 12);

  // Another user's row is listed through the filter, and counted.
  e.ListBox1->SetItemIndex(3);
  e.ListBox1Click(e.ListBox1);
  const std::string kept = Box(e, 2).Text();
  db->Exec("INSERT INTO track VALUES (5000, 'A zebra too', 7), (5001, 'No stripes', 7)");
  ASSERT_TRUE(Testing::WaitUntil([&] { return e.ListBox1->Items().Count() == 13; }));
  EXPECT_EQ(filter.CountText(), "13 of 3,505");
  EXPECT_EQ(e.ListBox1->Items().Strings(0), "A zebra too");
  EXPECT_EQ(Box(e, 2).Text(), kept) << "the shown row is kept by its key";

  // Escape clears the filter and lists every row; a second Escape is the
  // window's (nothing in browse mode).
  filter.SetFocus();
  Testing::PressKey(e, "Escape");
  EXPECT_EQ(filter.Text(), "");
  EXPECT_EQ(e.ListBox1->Items().Count(), 3505);
  EXPECT_EQ(filter.CountText(), "3,505");
  Testing::PressKey(e, "Escape");
  EXPECT_EQ(e.NewCancel->Caption(), "&New");

  // In new-row mode the filter takes no text.
  Testing::Click(*e.NewCancel);
  EXPECT_FALSE(filter.Enabled());
  Testing::Click(*e.NewCancel);
  EXPECT_TRUE(filter.Enabled());
}

// A filter typed while a row's change is unsent waits for it; the conflict
// check works with the filter on.
TEST_P(FindRowsTest, AFilterWaitsForATypedChangeAndTheConflictCheckStillAsks) {
  TTableEditor& e = OpenTrack();
  TFilterBox& filter = Filter(e);
  Testing::TypeText(filter, "zeb");
  ASSERT_EQ(Box(e, 1).Text(), "1160");
  Testing::TypeText(Box(e, 2), " mine");
  Testing::TypeText(filter, "ra 2");
  EXPECT_EQ(e.StatusText(), "The list will be filtered once the change is sent or cancelled.");
  EXPECT_EQ(e.ListBox1->Items().Count(), 12) << "not read again";
  EXPECT_EQ(Box(e, 2).Text(), "Zebra 1160 mine") << "the typed change stays";

  db->Exec("UPDATE track SET albumid = 5 WHERE trackid = 1160");
  boxes.conflictAnswer = TConflictChoice::KeepMine;
  Testing::Click(*e.AddUpdate);
  ASSERT_EQ(boxes.conflicts.size(), 1u) << "another user's change asks";
  EXPECT_EQ(db->Rows("select name from track where trackid = 1160"), (Rows{{"Zebra 1160 mine"}}));
  // Read again after the Update, through the filter typed meanwhile.
  EXPECT_EQ(e.ListBox1->Items().Count(), 5);  // Zebra 290, 2030, 2320, 2610, 2900
  EXPECT_EQ(filter.CountText(), "5 of 3,503");
  EXPECT_EQ(e.StatusText(), e.FillListBox->WatchNote()) << "the line no longer says that the filter waits";
}

// A Delete reads the list again too: through a filter typed while the
// deleted row's change was unsent.
TEST_P(FindRowsTest, AFilterTypedDuringAChangeIsAppliedAfterADelete) {
  TTableEditor& e = OpenTrack();
  TFilterBox& filter = Filter(e);
  Testing::TypeText(filter, "zeb");
  ASSERT_EQ(Box(e, 1).Text(), "1160");
  Testing::TypeText(Box(e, 2), " mine");
  Testing::TypeText(filter, "ra 2");
  ASSERT_EQ(e.ListBox1->Items().Count(), 12) << "not read again while the change is unsent";
  Testing::Click(*e.Delete);
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  EXPECT_EQ(db->Rows("select name from track where trackid = 1160"), Rows{});
  // Zebra 290, 2030, 2320, 2610, 2900: the filter typed meanwhile.
  EXPECT_EQ(e.ListBox1->Items().Count(), 5);
  EXPECT_EQ(filter.CountText(), "5 of 3,502");
  EXPECT_EQ(e.StatusText(), e.FillListBox->WatchNote()) << "the line no longer says that the filter waits";
}

// A hand-written design names the listed column as SQL writes it: bare in
// capitals, which PostgreSQL folds; the filter names the stored column.
TEST_P(FindRowsTest, TheFilterNamesTheListedColumnAsTheTableStoresIt) {
  std::string text = GenerateEditorDesign("TEST_DB", "Table1").text;
  const std::size_t at = text.find("Items = \"Display ");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('"', at + 18) - at, "Items = \"Display TABLE1.CODE");
  TTableEditor& e = Open(text);
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  Testing::TypeText(Filter(e), "wid");
  EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
  EXPECT_EQ(e.ListBox1->Items().Count(), 1) << e.StatusText();
  EXPECT_EQ(Filter(e).CountText(), "1 of 6");
}

TEST(FilteredListSql, TheConditionGoesBeforeTheOrderAndBesideTheQuerysOwn) {
  struct Case {
    const char* sql;
    const char* filtered;  // nullptr: refused
    const char* count;
  };
  const std::vector<Case> cases = {
      {"select * from t order by name", "select * from t where C order by name",
       "select count(*) from (select * from t) vornik_all_rows"},
      {"select * from t;\n", "select * from t where C", "select count(*) from (select * from t) vornik_all_rows"},
      {"SELECT a FROM t WHERE a = 1 OR b = 2 ORDER BY a LIMIT 10",
       "SELECT a FROM t WHERE (a = 1 OR b = 2) and C ORDER BY a LIMIT 10",
       "select count(*) from (SELECT a FROM t WHERE a = 1 OR b = 2) vornik_all_rows"},
      {"select * from t where x in (select y from u where z order by y) order by \"order by\"",
       "select * from t where (x in (select y from u where z order by y)) and C order by \"order by\"",
       "select count(*) from (select * from t where x in (select y from u where z order by y)) vornik_all_rows"},
      {"select * from t where name = 'where order by'", "select * from t where (name = 'where order by') and C",
       "select count(*) from (select * from t where name = 'where order by') vornik_all_rows"},
      {"select kind, count(*) from t group by kind", nullptr, nullptr},
      {"select a from t union select a from u", nullptr, nullptr},
      {"update t set a = 1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto out = FilteredListSql(c.sql, "C");
    ASSERT_EQ(out.has_value(), c.filtered != nullptr);
    if (!out) continue;
    EXPECT_EQ(out->filtered, c.filtered);
    EXPECT_EQ(out->count, c.count);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, FindRowsTest, vornik_test::AllEngines(), vornik_test::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, FindRowsOnPostgreSQL, ::testing::Values(Engine::PostgreSQL), vornik_test::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, FindRowsOnSQLite, ::testing::Values(Engine::SQLite), vornik_test::EngineName);

}  // namespace
}  // namespace app_test
