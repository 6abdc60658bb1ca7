// Faults on both engines, driven through the windows as a user would: each
// case checks the box shown, the rows in the database and the typed row
// kept. Then a PostgreSQL server stopped and started while the windows run.
#include <cctype>
#include <functional>

#include "AppFixture.h"
#include "platform/Exceptions.h"

namespace app_test {
namespace {

enum class Action { Add, Update };

struct Fault {
  const char* name;
  // The alias's options for each engine; nullptr where the engine cannot
  // make the fault.
  const char* sqliteOptions;
  const char* postgresOptions;
  Action action;
  // A part of the box's text on each engine.
  const char* sqliteText;
  const char* postgresText;
  // Before the windows start, on the test's own connections.
  std::function<void(vornik_test::TestDatabase&)> prepare;
  // Once the windows run, before the rows are read.
  std::function<void()> setUpWindow;
  // Just before the action, and after it.
  std::function<void(SecondSession&, Engine)> before;
  std::function<void(SecondSession&, Engine)> after;
};

const std::string kBusy = "The database is busy: another user holds a lock on the data.";
// What an Add types.
const std::string kTypedCode = "DISK-FULL";
const std::string kTypedDescription = "A row that finds no room";

void Rollback(SecondSession& s, Engine) { s.Exec("ROLLBACK"); }

const Fault kFaults[] = {
    {"read-only database", "QSQLITE_OPEN_READONLY", "options='-c default_transaction_read_only=on'",
     Action::Add, "attempt to write a readonly database", "read-only transaction", nullptr, nullptr,
     nullptr, nullptr},
    // The window's own connection may grow the file no further; rows like
    // the one typed go in until the pages where it would go are full.
    {"disk full", "", nullptr, Action::Add, "database or disk is full", nullptr, nullptr,
     [] {
       TQuery window(nullptr);  // on Form2's connection
       window.SetDatabaseName("TEST2");
       window.SQL().Add("PRAGMA max_page_count = 1");  // not below the file's size
       window.Open();
       for (int key = 1000; key < 3000; ++key) {
         window.SQL().Clear();
         window.SQL().Add("INSERT INTO Table1 VALUES (" + std::to_string(key) + ", '" + kTypedCode +
                          "', '" + kTypedDescription + "')");
         try {
           window.ExecSQL();
         } catch (const EDatabaseError&) {
           return;
         }
       }
       ADD_FAILURE() << "the database never filled up";
     },
     nullptr, nullptr},
    {"write lock held past the busy timeout", "QSQLITE_BUSY_TIMEOUT=300",
     "options='-c lock_timeout=300'", Action::Add, kBusy.c_str(), kBusy.c_str(), nullptr, nullptr,
     [](SecondSession& s, Engine engine) {
       if (engine == Engine::SQLite) {
         s.Exec("BEGIN EXCLUSIVE");
       } else {
         s.Exec("BEGIN");
         s.Exec("LOCK TABLE Table1 IN EXCLUSIVE MODE");
       }
     },
     Rollback},
    {"row lock held by another session", nullptr, "options='-c lock_timeout=300'", Action::Update,
     nullptr, kBusy.c_str(), nullptr, nullptr,
     [](SecondSession& s, Engine) {
       s.Exec("BEGIN");
       s.Exec("SELECT * FROM Table1 WHERE SEQNUM = 2 FOR UPDATE");
     },
     Rollback},
    // The maximum plus one leaves the key's 32 bits: the fallback insert
    // would store the row under the free key 1.
    {"failing first insert with key 1 free", "", "", Action::Add, "CHECK constraint failed",
     "integer out of range",
     [](vornik_test::TestDatabase& db) {
       db.Exec("INSERT INTO Table1 VALUES (2147483647, 'TOP', 'Top')");
       db.Exec("DELETE FROM Table1 WHERE SEQNUM = 1");
     },
     nullptr, nullptr, nullptr},
};

using FaultParam = std::tuple<Engine, int>;

class FaultTest : public ::testing::TestWithParam<FaultParam>, protected AppTestBase {
 protected:
  Engine engine() const { return std::get<0>(GetParam()); }
  const Fault& fault() const { return kFaults[std::get<1>(GetParam())]; }
  void SetUp() override {
    const char* options = engine() == Engine::SQLite ? fault().sqliteOptions : fault().postgresOptions;
    if (!StartDatabase(engine())) GTEST_SKIP() << vornik_test::kNoPostgres;
    if (*options) db->SetAliasOptions(options);
    if (fault().prepare) fault().prepare(*db);
  }
  void TearDown() override { StopAll(); }
};

TEST_P(FaultTest, ShowsTheCauseStoresNothingAndKeepsTheTypedRow) {
  const Fault& f = fault();
  StartWindows();
  Editor e = Editor::Of(Window::Form2);
  ASSERT_TRUE(Testing::Activate(*e.form));
  if (f.action == Action::Add) {
    Testing::Click(*e.NewCancel);
    Testing::TypeText(*e.Edit2, kTypedCode);
    Testing::TypeText(*e.Edit3, kTypedDescription);
  } else {
    Testing::ClickItem(*e.ListBox1, 2);  // Gadgets, key 2
    Retype(*e.form, *e.Edit3, "Gadgets, changed");
  }
  const std::vector<std::string> typed = e.Shown();
  const std::vector<std::string> listed = e.Items();
  const std::string caption = e.AddUpdate->Caption();
  if (f.setUpWindow) f.setUpWindow();
  const Rows before = TableByKey();
  {
    SecondSession second("LOCKER");
    if (f.before) f.before(second, engine());
    Testing::Click(*e.AddUpdate);
    if (f.after) f.after(second, engine());
    EXPECT_EQ(TableByKey(), before);
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  const char* text = engine() == Engine::SQLite ? f.sqliteText : f.postgresText;
  EXPECT_NE(boxes.boxes[0].text.find(text), std::string::npos) << boxes.boxes[0].text;
  EXPECT_EQ(e.Shown(), typed);
  EXPECT_EQ(e.Items(), listed);
  EXPECT_EQ(e.AddUpdate->Caption(), caption);
}

std::string FaultName(const ::testing::TestParamInfo<FaultParam>& info) {
  std::string name = vornik_test::EngineName({std::get<0>(info.param), info.index}) + "_";
  for (const char* c = kFaults[std::get<1>(info.param)].name; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// Each fault on each engine that can make it.
std::vector<FaultParam> FaultCases() {
  std::vector<FaultParam> cases;
  for (int i = 0; i < static_cast<int>(std::size(kFaults)); ++i) {
    if (kFaults[i].sqliteOptions) cases.emplace_back(Engine::SQLite, i);
    if (kFaults[i].postgresOptions) cases.emplace_back(Engine::PostgreSQL, i);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(FaultCases()), FaultName);

// ---- a server stopped and started while the windows run ----

class ServerRestartTest : public ::testing::Test, protected AppTestBase {
 protected:
  void SetUp() override {
    server = vornik_test::RestartableServer::Take();
    if (!server) GTEST_SKIP() << vornik_test::kNoPostgres;
    db = vornik_test::TestDatabase::Create(Engine::PostgreSQL, "TEST_DB", true,
                                           vornik_test::RestartableServer::kVariable);
  }
  void TearDown() override {
    DestroyWindows();
    if (server) server->Start();
    db.reset();
    server.reset();
  }
  // The text of the one box shown since the last call.
  std::string NextBox() {
    EXPECT_EQ(boxes.boxes.size(), seen + 1);
    if (boxes.boxes.size() <= seen) return "";
    seen = boxes.boxes.size();
    return boxes.boxes.back().text;
  }
  void Type(const Editor& e, const std::string& code, const std::string& description) {
    Retype(*e.form, *e.Edit2, code);
    Retype(*e.form, *e.Edit3, description);
  }
  std::unique_ptr<vornik_test::RestartableServer> server;
  std::size_t seen = 0;
};

const char* const kRestored = "The connection to the database was lost and has been restored; the change was not made.";
const char* const kUnreachable = "The database server of alias 'TEST_DB' cannot be reached";

TEST_F(ServerRestartTest, TheWindowsWorkAgainWhenTheServerIsBack) {
  StartWindows();
  Editor e = Editor::Of(Window::Form2);
  Editor other = Editor::Of(Window::Form1);
  ASSERT_TRUE(Testing::Activate(*e.form));

  // Restarted while the windows were idle: a click still shows its row; an
  // Add finds the connection lost before it sends anything.
  server->Stop();
  server->Start();
  Testing::ClickItem(*e.ListBox1, 2);
  EXPECT_EQ(e.Shown(), kSampleByDescription[2]);
  Testing::Click(*e.NewCancel);
  Type(e, "ANV-07", "Anvils");
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(NextBox(), kRestored);
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "ANV-07", "Anvils"}));
  EXPECT_EQ(TableByKey().size(), 6u);
  // Pressed again, it is stored.
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(boxes.boxes.size(), seen);
  EXPECT_EQ(db->Rows("select CODE from Table1 where SEQNUM = 7"), (Rows{{"ANV-07"}}));
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "", ""}));

  // Stopped: each action says so, keeps the typed row, and the program goes on.
  server->Stop();
  Type(e, "ZIP-08", "Zippers");
  Testing::Click(*e.AddUpdate);
  std::string box = NextBox();
  EXPECT_NE(box.find(std::string(kUnreachable) + "; the change was not made."), std::string::npos) << box;
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "ZIP-08", "Zippers"}));
  Testing::Click(*e.AddUpdate);
  box = NextBox();
  EXPECT_NE(box.find(kUnreachable), std::string::npos) << box;
  // Cancel cannot list the rows again.
  Testing::Click(*e.NewCancel);
  box = NextBox();
  EXPECT_NE(box.find(kUnreachable), std::string::npos) << box;
  EXPECT_EQ(box.find("change"), std::string::npos) << box;
  // The other window: its list stands without rows behind it, as an Update
  // whose list then failed to open again leaves it. A click says why it
  // shows nothing.
  ASSERT_TRUE(Testing::Activate(*other.form));
  other.FillListBox->Close();
  Testing::ClickItem(*other.ListBox1, 1);
  box = NextBox();
  EXPECT_NE(box.find(kUnreachable), std::string::npos) << box;

  // Back again: both windows work without a restart of the program.
  server->Start();
  Testing::ClickItem(*other.ListBox1, 1);
  EXPECT_EQ(boxes.boxes.size(), seen);
  EXPECT_EQ(other.Items(), Descriptions(TableByDescription()));
  EXPECT_EQ(other.Shown(), (std::vector<std::string>{"7", "ANV-07", "Anvils"}));  // the first row
  ASSERT_TRUE(Testing::Activate(*e.form));
  Testing::Click(*e.NewCancel);
  Type(e, "ZIP-08", "Zippers");
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(boxes.boxes.size(), seen);
  EXPECT_EQ(db->Rows("select CODE from Table1 where SEQNUM = 8"), (Rows{{"ZIP-08"}}));
  EXPECT_EQ(e.Items(), Descriptions(TableByDescription()));
}

}  // namespace
}  // namespace app_test
