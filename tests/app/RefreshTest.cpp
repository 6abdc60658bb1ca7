// The windows stay current while someone else changes the table: another
// user (a connection of the test's own) and the other window, on both
// engines. Every wait on a change is bounded.
#include <algorithm>
#include <cstdio>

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

}  // namespace
}  // namespace app_test
