// The windows kept current from the change log: random inserts, updates
// that move rows, deletes and bulk statements from two other connections;
// after each batch both windows list exactly what a full read gives, with
// the rows behind the lines in the same order and the selected row kept by
// its key. Both engines. VORNIK_FEED_STEPS sets the number of batches
// (the benchmark's 10,000 steps are 2,500 batches).
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>

#include "AppFixture.h"
#include "RecordEditor.h"

namespace app_test {
namespace {

class FeedTest : public ::testing::TestWithParam<Engine>, protected AppTestBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(GetParam())) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  void TearDown() override {
    second.reset();
    third.reset();
    StopAll();
  }
  // The rows behind a window's lines, in their order.
  static Rows Listed(const Editor& e) {
    Rows out;
    TQuery& q = *e.FillListBox;
    if (!q.Active()) return out;
    for (q.First(); !q.Eof(); q.Next())
      out.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString()});
    return out;
  }
  bool Current(const Editor& e, const Rows& table) {
    // The lines and the rows behind them (a change of key leaves the lines).
    return Testing::WaitUntil([&] { return e.Items() == Descriptions(table) && Listed(e) == table; });
  }
  void ListWhatAFullReadGives(int batches);
  std::unique_ptr<SecondSession> second, third;
};

// Unique descriptions, so that the order is total and a full read has one
// answer; letters first, so that a moved row lands anywhere.
std::string Description(std::mt19937& random, int key) {
  std::string d(1, static_cast<char>('A' + random() % 26));
  d += static_cast<char>('a' + random() % 26);
  return d + " " + std::to_string(key);
}

// The windows through `batches` random batches of other sessions'
// changes, each window against a full read after each batch.
void FeedTest::ListWhatAFullReadGives(int batches) {
  StartWindows();
  second = std::make_unique<SecondSession>("SECOND USER");
  third = std::make_unique<SecondSession>("THIRD USER");
  std::mt19937 random(2024);
  int next = 100;
  // A first bulk insert, more rows than a keyed read takes: read whole.
  std::string bulk = "INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES ";
  for (int i = 0; i < 400; ++i, ++next)
    bulk += (i ? ", (" : "(") + std::to_string(next) + ", 'C" + std::to_string(i % 10) + "', '" +
            Description(random, next) + "')";
  second->Exec(bulk);

  const Editor windows[] = {Editor::Of(Window::Form2), Editor::Of(Window::Form1)};
  int patches = 0, fullReads = 0;
  for (const Editor& e : windows) {
    e.FillListBox->AfterOpen = [inner = e.FillListBox->AfterOpen, &patches, &fullReads, q = e.FillListBox](TObject* s) {
      ++(q->RowsPatched() ? patches : fullReads);
      inner(s);
    };
  }
  for (int batch = 0; batch < batches; ++batch) {
    // A row selected in each window, to be kept by its key.
    std::vector<std::string> kept;
    for (const Editor& e : windows) {
      const int n = e.ListBox1->Items().Count();
      if (n > 0) Testing::ClickItem(*e.ListBox1, static_cast<int>(random() % static_cast<unsigned>(n)));
      kept.push_back(e.Edit1->Text());
    }
    const Rows before = TableByKey();
    const int statements = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < statements; ++s) {
      SecondSession& who = random() % 2 ? *second : *third;
      const std::string some = before.empty() ? "0" : before[random() % before.size()][0];
      switch (random() % 7) {
        case 0:
        case 1:
          who.Exec("INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (" + std::to_string(next) + ", 'N', '" +
                   Description(random, next) + "')");
          ++next;
          break;
        case 2:  // moves the row
          who.Exec("UPDATE Table1 SET DESCRIPTION = '" + Description(random, next++) + "' WHERE SEQNUM = " + some);
          break;
        case 3:  // leaves it where it is
          who.Exec("UPDATE Table1 SET CODE = 'U" + std::to_string(batch) + "' WHERE SEQNUM = " + some);
          break;
        case 4:
          who.Exec("DELETE FROM Table1 WHERE SEQNUM = " + some);
          break;
        case 5:  // a new key: the row goes and another comes
          who.Exec("UPDATE Table1 SET SEQNUM = " + std::to_string(next++) + " WHERE SEQNUM = " + some);
          break;
        default:  // a few rows at once
          who.Exec("UPDATE Table1 SET CODE = 'B" + std::to_string(batch) + "', DESCRIPTION = DESCRIPTION || 'b' WHERE SEQNUM % 97 = " +
                   std::to_string(random() % 97));
          break;
      }
    }
    const Rows table = TableByDescription();
    for (std::size_t w = 0; w < 2; ++w) {
      const Editor& e = windows[w];
      ASSERT_TRUE(Current(e, table)) << "batch " << batch << ", window " << w;
      const Rows listed = Listed(e);
      for (std::size_t r = 0; r < std::min(listed.size(), table.size()); ++r)
        ASSERT_EQ(listed[r], table[r]) << "batch " << batch << ", row " << r;
      ASSERT_EQ(listed.size(), table.size()) << "batch " << batch;
      // The kept row is shown when it is still there, else the first.
      bool there = false;
      for (const auto& row : table) there = there || row[0] == kept[w];
      const std::vector<std::string> shown = e.Shown();
      if (table.empty()) continue;
      if (there) EXPECT_EQ(shown[0], kept[w]) << "batch " << batch;
      else EXPECT_EQ(shown, table[0]) << "batch " << batch;
      EXPECT_EQ(e.ListBox1->Items().Strings(e.ListBox1->ItemIndex()), shown[2]);
    }
  }
  // Most batches were patched; the first bulk insert was read whole.
  EXPECT_GT(patches, batches);
  EXPECT_GE(fullReads, 2);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(FeedTest, EveryWindowListsWhatAFullReadGives) {
  const char* steps = std::getenv("VORNIK_FEED_STEPS");
  ListWhatAFullReadGives(steps ? std::atoi(steps) : 25);
}

// A database whose log was made by the sample script before the tables had
// log functions of their own and the log its reader function: the row
// triggers write the keys through vornik_log_change(key columns), and the
// windows read the log by a statement of their own (SQLite's log has kept
// its shape: PostgreSQL only).
class FeedOnPostgreSQL : public FeedTest {};

TEST_P(FeedOnPostgreSQL, ALogOfThePreviousScriptServesTheWindowsAlike) {
  for (const std::string event : {"Insert", "Update", "Delete"}) {
    std::string upper = event;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    db->Exec("DROP TRIGGER Table1Logged" + event + " ON Table1");
    db->Exec("CREATE TRIGGER Table1Logged" + event + " AFTER " + upper +
             " ON Table1 FOR EACH ROW EXECUTE FUNCTION vornik_log_change('seqnum')");
  }
  db->Exec("DROP FUNCTION vornik_changes_since(pg_snapshot, text)");
  ListWhatAFullReadGives(10);
}

// What makes a window read the whole table again, as it did before the
// change log: each is listed exactly, after a full read, with the selected
// row kept by its key.
TEST_P(FeedTest, FallsBackToAFullReadWhenTheLogCannotServe) {
  const bool pg = GetParam() == Engine::PostgreSQL;
  struct Case {
    const char* name;
    std::vector<std::string> before;  // before the windows start
    std::vector<std::string> change;  // while they run
  };
  const std::string many = "INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) SELECT 100 + " +
                           std::string(pg ? "i, 'M', 'M' || i FROM generate_series(1, 300) AS i"
                                          : "value, 'M', 'M' || value FROM generate_series(1, 300)");
  const std::string sqliteSeries =
      "WITH RECURSIVE series(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM series WHERE value < 300) ";
  const std::string bulk = pg ? many : sqliteSeries + many.substr(0, many.find(" SELECT")) +
                                           " SELECT 100 + value, 'M', 'M' || value FROM series";
  const std::vector<Case> cases = {
      {"no triggers",
       pg ? std::vector<std::string>{"DROP TRIGGER Table1LoggedInsert ON Table1", "DROP TRIGGER Table1LoggedUpdate ON Table1",
                                     "DROP TRIGGER Table1LoggedDelete ON Table1", "DROP TRIGGER Table1LoggedTruncate ON Table1"}
          : std::vector<std::string>{"DROP TRIGGER Table1LoggedInsert", "DROP TRIGGER Table1LoggedUpdate",
                                     "DROP TRIGGER Table1LoggedDelete"},
       {"UPDATE Table1 SET DESCRIPTION = 'Aardvarks' WHERE SEQNUM = 6"}},
      {"a gap in the log",
       {},
       pg ? std::vector<std::string>{"INSERT INTO Table1 VALUES (7, 'ANV-07', 'Anvils')",
                                     "UPDATE vornik_change_trim SET upto = pg_current_xact_id()"}
          : std::vector<std::string>{"INSERT INTO Table1 VALUES (7, 'ANV-07', 'Anvils')",
                                     "INSERT INTO Table1 VALUES (8, 'ZIP-08', 'Zippers')", "DELETE FROM vornik_change_log",
                                     "DELETE FROM Table1 WHERE SEQNUM = 3"}},
      {"many rows at once", {}, {bulk}},
      {"the table emptied", {bulk}, {pg ? "TRUNCATE Table1" : "DELETE FROM Table1"}},
      {"a changed schema", {}, {"ALTER TABLE Table1 ADD COLUMN EXTRA INT", "UPDATE Table1 SET CODE = 'X' WHERE SEQNUM = 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopAll();
    ASSERT_TRUE(StartDatabase(GetParam()));
    for (const std::string& sql : c.before) db->Exec(sql);
    StartWindows();
    const Editor e = Editor::Of(Window::Form2);
    int patches = 0, fullReads = 0;
    e.FillListBox->AfterOpen = [inner = e.FillListBox->AfterOpen, &patches, &fullReads, q = e.FillListBox](TObject* s) {
      ++(q->RowsPatched() ? patches : fullReads);
      inner(s);
    };
    Testing::ClickItem(*e.ListBox1, 1);
    const std::string kept = e.Edit1->Text();
    for (const std::string& sql : c.change) db->Exec(sql);
    const Rows table = TableByDescription();
    ASSERT_TRUE(Testing::WaitUntil([&] { return fullReads > 0 && Listed(e) == table; }));
    EXPECT_EQ(e.Items(), Descriptions(table));
    EXPECT_EQ(patches, 0);
    EXPECT_FALSE(e.FillListBox->FeedNote().empty());
    bool there = false;
    for (const auto& row : table) there = there || row[0] == kept;
    if (there) {
      EXPECT_EQ(e.Edit1->Text(), kept);
    } else if (!table.empty()) {
      EXPECT_EQ(e.Shown(), table[0]);
    }
  }
}

// The change log never grows without bound: SQLite keeps its last 10,000
// entries; PostgreSQL removes those of finished transactions older than
// ten minutes, now and then, and marks what it removed.
TEST_P(FeedTest, TheChangeLogIsTrimmed) {
  if (GetParam() == Engine::SQLite) {
    db->Exec("WITH RECURSIVE series(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM series WHERE value < 25000) "
             "INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) SELECT 100 + value, 'T', 'T' || value FROM series");
    const Rows log = db->Rows("SELECT count(*), min(seq), max(seq) FROM vornik_change_log");
    EXPECT_LE(std::stoll(log[0][0]), 11000);
    EXPECT_GE(std::stoll(log[0][2]), 25000);
    EXPECT_EQ(std::stoll(log[0][2]) - std::stoll(log[0][1]) + 1, std::stoll(log[0][0])) << "the newest entries stay";
    return;
  }
  // An hour of old entries, older than every entry after them (the log's
  // order is its entries' order in time).
  db->Exec("INSERT INTO vornik_change_log (tab, k1) SELECT 'table1', i::text FROM generate_series(1, 100) AS i");
  db->Exec("UPDATE vornik_change_log SET at = now() - interval '1 hour'");
  db->Exec("DO $$BEGIN FOR i IN 1 .. 10000 LOOP UPDATE Table1 SET CODE = 'T' WHERE SEQNUM = 1; END LOOP; END$$");
  EXPECT_EQ(db->Rows("SELECT count(*) FROM vornik_change_log WHERE at < now() - interval '30 minutes'")[0][0], "0");
  EXPECT_EQ(db->Rows("SELECT CASE WHEN upto <> '0' THEN 'marked' END FROM vornik_change_trim")[0][0], "marked");
  EXPECT_GT(std::stoll(db->Rows("SELECT count(*) FROM vornik_change_log")[0][0]), 1000) << "recent entries stay";
}

INSTANTIATE_TEST_SUITE_P(Engines, FeedTest, vornik_test::AllEngines(), vornik_test::EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, FeedOnPostgreSQL, ::testing::Values(Engine::PostgreSQL), vornik_test::EngineName);

}  // namespace
}  // namespace app_test
