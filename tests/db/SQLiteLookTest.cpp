// SQLite's look for another writer's changes: woken by the file system's
// notices of the database file's writes, or polling where there are none,
// and the slow look that finds a write whose notice never came. The slow
// look is set out of reach where it is not the way under test, so that
// only that way can find the change.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/Testing.h"
#include "platform/db/internal/sqlite/SQLiteFileWatch.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

using platform_internal::SetSQLiteLookForTesting;
using platform_internal::SQLiteFileWatch;

constexpr int kOutOfReachMs = 3600 * 1000;
constexpr int kDefaultSafetyLookMs = 2000;
const char* const kInsert = "insert into Table1 values (40, 'NEW', 'Axles')";

enum class Writer {
  Connection,     // another connection of this program
  Process,        // another process
  LinkElsewhere,  // another process, through a hard link in another folder: the watch hears nothing
};

struct LookCase {
  const char* name;
  bool notifications;
  const char* journalMode;
  Writer writer;
  int safetyLookMs = kOutOfReachMs;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class SQLiteLookTest : public ::testing::TestWithParam<LookCase> {
 protected:
  void TearDown() override { SetSQLiteLookForTesting(true, kDefaultSafetyLookMs); }
};

// The change as another program makes it: its own process and connection.
void InsertInAnotherProcess(const std::string& file) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK && sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
                    sqlite3_exec(db, kInsert, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process could not insert";
}

TEST_P(SQLiteLookTest, AnotherWritersChangeIsFound) {
  const LookCase& c = GetParam();
  auto db = TestDatabase::Create(Engine::SQLite);
  db->Exec(std::string("PRAGMA journal_mode = ") + c.journalMode);
  if (c.notifications && !SQLiteFileWatch(db->SqliteFile(), [] {}).Watching())
    GTEST_SKIP() << "the test folder's file system does not tell of writes";
  SetSQLiteLookForTesting(c.notifications, c.safetyLookMs);

  Connection watcher("TEST"), other("TEST2");
  TQuery& list = watcher.Sql(kList);
  int calls = 0;
  list.OnTablesChanged = [&](TObject*) { ++calls; };
  list.Open();
  // Reads alone (this one's and another connection's) are no change.
  other.Sql(kList).Open();
  other.query.Close();
  Testing::WaitUntil([] { return false; }, 300);
  EXPECT_EQ(calls, 0);

  if (c.writer == Writer::Connection) {
    other.Sql(kInsert).ExecSQL();
  } else if (c.writer == Writer::Process) {
    InsertInAnotherProcess(db->SqliteFile());
  } else {
    const std::filesystem::path elsewhere = db->Folder() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_hard_link(db->SqliteFile(), elsewhere / "link.sqlite");
    InsertInAnotherProcess((elsewhere / "link.sqlite").string());
  }
  ASSERT_TRUE(Testing::WaitUntil([&] { return calls > 0; }));
  EXPECT_TRUE(list.TablesChanged());
  list.Close();
  list.Open();
  EXPECT_EQ(AllRows(list).size(), kSampleByDescription.size() + 1);
  list.OnTablesChanged = {};
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SQLiteLookTest,
    ::testing::Values(LookCase{"NoticedJournalConnection", true, "DELETE", Writer::Connection},
                      LookCase{"NoticedJournalProcess", true, "DELETE", Writer::Process},
                      LookCase{"NoticedWalConnection", true, "WAL", Writer::Connection},
                      LookCase{"NoticedWalProcess", true, "WAL", Writer::Process},
                      LookCase{"PolledJournalProcess", false, "DELETE", Writer::Process},
                      LookCase{"PolledWalConnection", false, "WAL", Writer::Connection},
                      LookCase{"UnnoticedFoundByTheSlowLook", true, "DELETE", Writer::LinkElsewhere, 300}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace db_test
