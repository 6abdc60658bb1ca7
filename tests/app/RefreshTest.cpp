// The windows stay current while someone else changes the table: another
// user (a connection of the test's own) and the other window, on both
// engines. Every wait on a change is bounded.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "AppFixture.h"
#include "RecordEditor.h"

namespace app_test {
namespace {

using Param = std::tuple<Engine, Window>;

const std::vector<std::string> kNuts = {"4", "NUT-04", "Nuts"};
const std::vector<std::string> kSprings = {"5", "SPR-05", "Springs"};
const char* const kAddAnvils = "INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (7, 'ANV-07', 'Anvils')";

class RefreshTest : public ::testing::TestWithParam<Param>, protected AppTestBase {
 protected:
  Engine engine() const { return std::get<0>(GetParam()); }
  Window window() const { return std::get<1>(GetParam()); }
  void SetUp() override {
    if (!StartDatabase(engine())) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  void TearDown() override {
    other.reset();
    StopAll();
  }
  // Starts both windows; the one under test is in front.
  Editor Start() {
    StartWindows();
    Editor e = Editor::Of(window());
    EXPECT_TRUE(Testing::Activate(*e.form));
    other = std::make_unique<SecondSession>("OTHER USER");
    return e;
  }
  Editor OtherWindow() const { return Editor::Of(window() == Window::Form2 ? Window::Form1 : Window::Form2); }
  // True once the window lists the table as it is now.
  bool ListsTheTable(const Editor& e) {
    const std::vector<std::string> now = Descriptions(TableByDescription());
    return Testing::WaitUntil([&] { return e.Items() == now; });
  }
  static bool ShowsTheSign(const Editor& e) {
    return Testing::WaitUntil([&] { return e.form->StatusText() == RecordEditor::kTableChanged; });
  }

  std::unique_ptr<SecondSession> other;
};

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  return vornik_test::EngineName({std::get<0>(info.param), info.index}) + "_" + WindowName(std::get<1>(info.param));
}

TEST_P(RefreshTest, AnotherUsersChangesAreListedWithTheSelectedRowKeptByKey) {
  Editor e = Start();
  Testing::ClickItem(*e.ListBox1, 3);
  ASSERT_EQ(e.Shown(), kNuts);

  // A row that sorts first moves Nuts down the list; Nuts stays selected.
  other->Exec(kAddAnvils);
  ASSERT_TRUE(ListsTheTable(e));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 4);
  EXPECT_EQ(e.Shown(), kNuts);

  // The selected row itself changed: still selected, at its new place.
  other->Exec("UPDATE Table1 SET CODE = 'NUT-44', DESCRIPTION = 'Wing nuts' WHERE SEQNUM = 4");
  ASSERT_TRUE(ListsTheTable(e));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 6);
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"4", "NUT-44", "Wing nuts"}));

  // Deleted: the first row is selected and shown, as after a reopen.
  other->Exec("DELETE FROM Table1 WHERE SEQNUM = 4");
  ASSERT_TRUE(ListsTheTable(e));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 0);
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"7", "ANV-07", "Anvils"}));
  EXPECT_EQ(e.form->StatusText(), "");
  EXPECT_TRUE(boxes.boxes.empty());
}

// The read that a refresh makes shows the kept row straight away, not the
// first row before it.
TEST_P(RefreshTest, ARefreshShowsTheKeptRowDirectly) {
  Editor e = Start();
  Testing::ClickItem(*e.ListBox1, 4);
  ASSERT_EQ(e.Shown(), kSprings);
  ShownAfterReads reads(e);
  other->Exec(kAddAnvils);
  ASSERT_TRUE(ListsTheTable(e));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 5);
  EXPECT_EQ(e.Shown(), kSprings);
  ASSERT_FALSE(reads.shown.empty());
  for (const auto& shown : reads.shown) EXPECT_EQ(shown, kSprings);
}

TEST_P(RefreshTest, TheOtherWindowsAddIsListed) {
  Editor e = Start();
  Testing::ClickItem(*e.ListBox1, 4);
  ASSERT_EQ(e.Shown(), kSprings);
  Editor o = OtherWindow();
  ASSERT_TRUE(Testing::Activate(*o.form));
  Testing::Click(*o.NewCancel);
  Testing::TypeText(*o.Edit2, "ANV-07");
  Testing::TypeText(*o.Edit3, "Anvils");
  Testing::Click(*o.AddUpdate);
  ASSERT_TRUE(ListsTheTable(e));
  EXPECT_EQ(e.ListBox1->ItemIndex(), 5);
  EXPECT_EQ(e.Shown(), kSprings);
  // The window that added keeps what its own Add did: new-record mode,
  // empty boxes, nothing said.
  EXPECT_EQ(o.Shown(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(o.NewCancel->Caption(), "Canc&el");
  EXPECT_EQ(o.form->StatusText(), "");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(RefreshTest, NewRecordModeWaitsWithTheSignUntilCancel) {
  Editor e = Start();
  Testing::Click(*e.NewCancel);
  Testing::TypeText(*e.Edit2, "ZIP-08");
  other->Exec(kAddAnvils);
  ASSERT_TRUE(ShowsTheSign(e));
  EXPECT_EQ(e.Items(), Descriptions(kSampleByDescription));
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"", "ZIP-08", ""}));
  EXPECT_EQ(e.NewCancel->Caption(), "Canc&el");

  // Back in browse mode the list is current, the first row shown, and the
  // sign gone.
  Testing::Click(*e.NewCancel);
  EXPECT_EQ(e.Items(), Descriptions(TableByDescription()));
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"7", "ANV-07", "Anvils"}));
  EXPECT_TRUE(Testing::WaitUntil([&] { return e.form->StatusText().empty(); }));
}

TEST_P(RefreshTest, ATypedChangeWaitsWithTheSignUntilItIsSentOrGone) {
  Editor e = Start();
  Testing::ClickItem(*e.ListBox1, 2);  // Gadgets, key 2
  Retype(*e.form, *e.Edit3, "Gadgets, changed");
  other->Exec(kAddAnvils);
  ASSERT_TRUE(ShowsTheSign(e));
  EXPECT_EQ(e.Items(), Descriptions(kSampleByDescription));
  EXPECT_EQ(e.Shown(), (std::vector<std::string>{"2", "GAD-02", "Gadgets, changed"}));

  // Update sends it; the list is read again as Update does.
  Testing::Click(*e.AddUpdate);
  EXPECT_EQ(db->Rows("select DESCRIPTION from Table1 where SEQNUM = 2"), (Rows{{"Gadgets, changed"}}));
  EXPECT_EQ(e.Items(), Descriptions(TableByDescription()));
  EXPECT_TRUE(Testing::WaitUntil([&] { return e.form->StatusText().empty(); }));

  // A typed change that the user leaves by clicking a row: the window is
  // refreshed then, keeping the clicked row.
  Testing::ClickItem(*e.ListBox1, 5);  // Springs
  Retype(*e.form, *e.Edit2, "SPR-55");
  other->Exec("DELETE FROM Table1 WHERE SEQNUM = 1");
  ASSERT_TRUE(ShowsTheSign(e));
  EXPECT_EQ(e.Items().size(), 7u);
  Testing::ClickItem(*e.ListBox1, 5);
  ASSERT_TRUE(ListsTheTable(e));
  EXPECT_EQ(e.Shown(), kSprings);
  EXPECT_TRUE(Testing::WaitUntil([&] { return e.form->StatusText().empty(); }));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(RefreshTest, ABurstOfChangesMakesAFewReads) {
  Editor e = Start();
  Testing::OpenCounter reads(*e.FillListBox);
  // A hundred changes, each committed on its own, over a second or more,
  // while the window runs: one read each would make a hundred.
  for (int i = 0; i < 100; ++i) {
    char description[32];
    std::snprintf(description, sizeof description, "Burst %03d", i);
    other->Exec("INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (" + std::to_string(100 + i) + ", 'B', '" +
                description + "')");
    Testing::WaitUntil([] { return false; }, 10);  // the window's turn
  }
  ASSERT_TRUE(ListsTheTable(e));
  EXPECT_GE(reads.Count(), 1);
  EXPECT_LE(reads.Count(), 20);
}

INSTANTIATE_TEST_SUITE_P(Windows, RefreshTest,
                         ::testing::Combine(vornik_test::AllEngines(), ::testing::Values(Window::Form2, Window::Form1)),
                         ParamName);

// ---- PostgreSQL: the listening connection ----

TEST(PostgreSQLRefresh, TheSubscriptionSurvivesAServerRestart) {
  auto server = vornik_test::RestartableServer::Take();
  if (!server) GTEST_SKIP() << vornik_test::kNoPostgres;
  struct Windows : AppTestBase {
    ~Windows() { DestroyWindows(); }
    using AppTestBase::boxes;
    using AppTestBase::db;
    using AppTestBase::StartWindows;
    using AppTestBase::TableByDescription;
  } t;
  t.db = vornik_test::TestDatabase::Create(Engine::PostgreSQL, "TEST_DB", true,
                                           vornik_test::RestartableServer::kVariable);
  t.StartWindows();
  Editor e = Editor::Of(Window::Form2);
  Testing::OpenCounter reads(*e.FillListBox);
  server->Stop();
  server->Start();
  // Listening again, the window reads the list once for what it may have
  // missed meanwhile; its own connection is opened again for that.
  ASSERT_TRUE(Testing::WaitUntil([&] { return reads.Count() > 0; }, 20000));
  SecondSession other("OTHER USER");
  other.Exec(kAddAnvils);
  const std::vector<std::string> now = Descriptions(t.TableByDescription());
  EXPECT_TRUE(Testing::WaitUntil([&] { return e.Items() == now; }));
  EXPECT_TRUE(t.boxes.boxes.empty());
}

TEST(PostgreSQLRefresh, ATableWithoutTheTriggerIsLookedAtAndThatIsSaidOnce) {
  struct Windows : AppTestBase {
    ~Windows() { DestroyWindows(); }
    using AppTestBase::db;
    using AppTestBase::StartDatabase;
    using AppTestBase::StartWindows;
    using AppTestBase::TableByDescription;
  } t;
  if (!t.StartDatabase(Engine::PostgreSQL)) GTEST_SKIP() << vornik_test::kNoPostgres;
  t.db->Exec("DROP TRIGGER Table1Changed ON Table1");
  ::testing::internal::CaptureStderr();
  t.StartWindows();
  // Another program's change: its session ends, and the server counts it.
  t.db->Exec(kAddAnvils);
  const std::vector<std::string> now = Descriptions(t.TableByDescription());
  const bool listed = Testing::WaitUntil(
      [&] { return Editor::Of(Window::Form2).Items() == now && Editor::Of(Window::Form1).Items() == now; }, 20000);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(listed);
  const std::string line = "has no trigger that calls vornik_notify_change() when it changes";
  std::size_t times = 0;
  for (std::size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++times;
  EXPECT_EQ(times, 1u) << said;
  EXPECT_NE(said.find("Database alias 'TEST_DB': the table public.table1"), std::string::npos) << said;
}

// The windows on the test's database, for the cases below.
struct PgWindows : AppTestBase {
  ~PgWindows() {
    DestroyWindows();
    db.reset();
  }
  using AppTestBase::boxes;
  using AppTestBase::db;
  using AppTestBase::StartDatabase;
  using AppTestBase::StartWindows;
  using AppTestBase::TableByDescription;
  bool BothList(const std::vector<std::string>& now, int timeoutMs) {
    return Testing::WaitUntil(
        [&] { return Editor::Of(Window::Form2).Items() == now && Editor::Of(Window::Form1).Items() == now; },
        timeoutMs);
  }
  bool BothSay(const std::string& text, int timeoutMs) {
    return Testing::WaitUntil(
        [&] { return Form2->StatusText() == text && Form1->StatusText() == text; }, timeoutMs);
  }
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t times = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++times;
  return times;
}

// A window that could not read the list again while the server was down
// (it had heard of a change just before) reads it by itself once the
// server is back, with nobody touching it.
TEST(PostgreSQLRefresh, AWindowWhoseRereadFailedInAnOutageIsCurrentAgainAfterIt) {
  auto server = vornik_test::RestartableServer::Take();
  if (!server) GTEST_SKIP() << vornik_test::kNoPostgres;
  PgWindows t;
  t.db = vornik_test::TestDatabase::Create(Engine::PostgreSQL, "TEST_DB", true,
                                           vornik_test::RestartableServer::kVariable);
  t.StartWindows();
  Editor e = Editor::Of(Window::Form1);
  {
    SecondSession other("OTHER USER");
    other.Exec(kAddAnvils);
  }
  // Heard of, not yet read: the server goes away before the read.
  ASSERT_TRUE(Testing::WaitUntil([&] { return e.FillListBox->TablesChanged(); }));
  server->Stop();
  const std::string failed = "The table has changed, but it could not be read again: ";
  ASSERT_TRUE(Testing::WaitUntil([&] { return e.form->StatusText().rfind(failed, 0) == 0; })) << e.form->StatusText();
  EXPECT_EQ(e.Items(), Descriptions(kSampleByDescription));
  server->Start();
  const std::vector<std::string> now = Descriptions(t.TableByDescription());
  EXPECT_TRUE(t.BothList(now, 20000));
  EXPECT_TRUE(Testing::WaitUntil([&] { return e.form->StatusText().empty(); })) << e.form->StatusText();
  EXPECT_TRUE(t.boxes.boxes.empty());
}

// Both windows use one server connection, the listener another; a
// transaction that one window's component leaves open holds nothing of
// the other's.
TEST(PostgreSQLRefresh, TheProgramHoldsTwoServerConnectionsAndNoTransactionSpansTheWindows) {
  PgWindows t;
  if (!t.StartDatabase(Engine::PostgreSQL)) GTEST_SKIP() << vornik_test::kNoPostgres;
  t.StartWindows();
  auto connections = [&] {
    return std::stoi(t.db->Rows("select count(*) from pg_stat_activity where datname = current_database() and "
                                "application_name = current_setting('application_name') and "
                                "pid <> pg_backend_pid()")[0][0]);
  };
  // The listener opens in its own time.
  EXPECT_TRUE(Testing::WaitUntil([&] { return connections() == 2; }));
  Editor form2 = Editor::Of(Window::Form2);
  Editor form1 = Editor::Of(Window::Form1);
  ASSERT_TRUE(Testing::Activate(*form1.form));
  Testing::Click(*form1.NewCancel);
  Testing::TypeText(*form1.Edit2, "ANV-07");
  Testing::TypeText(*form1.Edit3, "Anvils");
  Testing::Click(*form1.AddUpdate);
  ASSERT_TRUE(Testing::WaitUntil([&] { return form2.Items() == Descriptions(t.TableByDescription()); }));
  EXPECT_EQ(connections(), 2);

  TQuery open(nullptr);  // on Form2's component
  open.SetDatabaseName("TEST2");
  open.SQL().Add("BEGIN");
  open.ExecSQL();
  Testing::TypeText(*form1.Edit2, "ZIP-08");
  Testing::TypeText(*form1.Edit3, "Zippers");
  Testing::Click(*form1.AddUpdate);
  // Stored at once, not inside Form2's transaction.
  EXPECT_EQ(t.db->Rows("select CODE from Table1 where SEQNUM = 8"), (Rows{{"ZIP-08"}}));
  open.SQL().Clear();
  open.SQL().Add("ROLLBACK");
  open.ExecSQL();
  EXPECT_EQ(t.db->Rows("select CODE from Table1 where SEQNUM = 8"), (Rows{{"ZIP-08"}}));
  EXPECT_TRUE(t.boxes.boxes.empty());
}

// A listener that cannot connect (the role's connection limit leaves room
// for the windows' connection alone): said once on standard error and in
// both windows' status lines, and the tables' counters are looked at; once
// it can connect and hears its probe, that is said, and the windows read
// again and hear changes as before.
TEST(PostgreSQLRefresh, AListenerThatCannotHearIsSaidOnceAndTheCountersAreLookedAtTillItCan) {
  PgWindows t;
  if (!t.StartDatabase(Engine::PostgreSQL)) GTEST_SKIP() << vornik_test::kNoPostgres;
  const std::string role = "vornik_one_" + std::to_string(getpid());
  t.db->AdminExec("CREATE ROLE " + role + " LOGIN CONNECTION LIMIT 1");
  struct DropRole {
    PgWindows& t;
    std::string role;
    ~DropRole() {
      DestroyWindows();
      if (!t.db) return;
      t.db->Exec("REVOKE ALL ON Table1 FROM " + role);
      t.db->AdminExec("DROP ROLE " + role);
    }
  } dropRole{t, role};
  t.db->Exec("GRANT ALL ON Table1 TO " + role);
  t.db->SetAliasUser(role);

  ::testing::internal::CaptureStderr();
  t.StartWindows();
  const std::string note =
      "Changes by others are looked for every second: the server does not pass on notices (the listening "
      "connection could not be opened: ";
  const bool noted = Testing::WaitUntil([&] {
    return Form2->StatusText().rfind(note, 0) == 0 && Form1->StatusText() == Form2->StatusText();
  }, 20000);
  t.db->Exec(kAddAnvils);
  const bool listed = t.BothList(Descriptions(t.TableByDescription()), 20000);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(noted) << Form2->StatusText() << " / " << Form1->StatusText();
  EXPECT_NE(Form2->StatusText().find("too many connections for role"), std::string::npos) << Form2->StatusText();
  EXPECT_TRUE(listed);
  EXPECT_EQ(Occurrences(said, "changes by others are looked for every second: the server does not pass on notices"),
            1u)
      << said;
  EXPECT_NE(said.find("Database alias 'TEST_DB': changes by others are looked for every second"), std::string::npos)
      << said;

  // Room for the listener: its next try hears, and the notes go.
  ::testing::internal::CaptureStderr();
  t.db->Exec("ALTER ROLE " + role + " CONNECTION LIMIT 2");
  const bool cleared = t.BothSay("", 20000);
  t.db->Exec("DELETE FROM Table1 WHERE SEQNUM = 7");
  const bool heard = t.BothList(Descriptions(kSampleByDescription), 20000);
  const std::string again = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(cleared) << Form2->StatusText();
  EXPECT_TRUE(heard);
  EXPECT_NE(again.find("Database alias 'TEST_DB': the server passes on notices again; changes by others are heard "
                       "at once."),
            std::string::npos)
      << again;
  EXPECT_TRUE(t.boxes.boxes.empty());
}

}  // namespace
}  // namespace app_test
