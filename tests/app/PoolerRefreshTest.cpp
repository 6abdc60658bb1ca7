// The windows behind a pgbouncer that pools transactions: it hands each
// transaction any of its server connections, so a LISTEN stays on one of
// them and no notice comes back to the program.
#include <cstdlib>
#include <string>

#include "AppFixture.h"

namespace app_test {
namespace {

class PooledWindows : public ::testing::Test, protected AppTestBase {
 protected:
  void TearDown() override { StopAll(); }
  bool BothList(const std::vector<std::string>& now, int timeoutMs) {
    return Testing::WaitUntil(
        [&] { return Editor::Of(Window::Form2).Items() == now && Editor::Of(Window::Form1).Items() == now; },
        timeoutMs);
  }
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t times = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++times;
  return times;
}

// The listener's probe does not come back: that is said once on standard
// error (also after the listener's next try, which fails the same way) and
// in both windows' status lines, and the windows keep listing what others
// change, from the table's counters.
TEST_F(PooledWindows, AListenerBehindATransactionPoolerIsSaidDeafAndTheWindowsStayCurrent) {
  if (!StartDatabase(Engine::PostgreSQL)) GTEST_SKIP() << vornik_test::kNoPostgres;
  if (!db->ThroughPooler("VORNIK_TEST_PGBOUNCER_TRANSACTION")) {
    const char* require = std::getenv("VORNIK_REQUIRE_PG");
    if (require && std::string(require) == "1") FAIL() << "VORNIK_REQUIRE_PG=1 but no pgbouncer runs";
    GTEST_SKIP() << "VORNIK_TEST_PGBOUNCER_TRANSACTION is not set";
  }
  ::testing::internal::CaptureStderr();
  StartWindows();
  const std::string note =
      "Changes by others are looked for every second: the server does not pass on notices (a notice sent to the "
      "server did not come back within 2 seconds)";
  const bool noted = Testing::WaitUntil(
      [&] { return Form2->StatusText().rfind(note, 0) == 0 && Form1->StatusText() == Form2->StatusText(); }, 20000);
  db->Exec("INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (7, 'ANV-07', 'Anvils')");
  const bool added = BothList(Descriptions(TableByDescription()), 20000);
  // The listener tries again after 5 s, and its probe is lost again.
  Testing::WaitUntil([] { return false; }, 8000);
  db->Exec("DELETE FROM Table1 WHERE SEQNUM = 4");
  const bool deleted = BothList(Descriptions(TableByDescription()), 20000);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(noted) << Form2->StatusText() << " / " << Form1->StatusText();
  EXPECT_TRUE(added);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(Form2->StatusText().rfind(note, 0), 0u) << Form2->StatusText();
  EXPECT_EQ(Occurrences(said, "changes by others are looked for every second"), 1u) << said;
  EXPECT_NE(said.find("Database alias 'TEST_DB': changes by others are looked for every second: the server does not "
                      "pass on notices (a notice sent to the server did not come back within 2 seconds)"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("passes on notices again"), std::string::npos) << said;
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace app_test
