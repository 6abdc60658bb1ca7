// What only SQLite does: busy waits, read-only databases, files that are
// not databases, and a key that is not a row id.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = TestDatabase::Create(Engine::SQLite); }
  std::unique_ptr<TestDatabase> db_;
};

// Another program on the same file, in a thread of the test's own with
// SQLite's own API: it takes the write lock and keeps it for `holdMs`,
// either in one transaction that commits nothing, or in a row of short
// transactions that each commit, taking the lock again at once.
class Holder {
 public:
  Holder(const std::string& file, int holdMs, bool commits) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 20000);
    EXPECT_EQ(sqlite3_exec(db_, "create table if not exists Ticks (n integer)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    thread_ = std::thread([this, holdMs, commits] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
      while (!stop_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (!commits) continue;
        sqlite3_exec(db_, "insert into Ticks values (1); COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      }
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    });
  }
  // Lets the database go now.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ~Holder() {
    Stop();
    sqlite3_close(db_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  sqlite3* db_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A write waits for a database that another program holds: as long as the
// holder keeps committing (many programs writing at once), and no longer
// than the busy timeout (5 s, or the alias's QSQLITE_BUSY_TIMEOUT) while it
// holds the database and commits nothing; then it fails as busy, and
// nothing is written.
TEST_F(SqliteTest, ConnectionsWaitForABusyDatabase) {
  struct Case {
    const char* options;
    int holdMs;
    bool commits, stored;
    double atLeast, below;
  };
  const Case cases[] = {
      {"", 7000, false, false, 4.5, 6.5},
      {"QSQLITE_BUSY_TIMEOUT=1000", 3000, false, false, 0.8, 2.0},
      {"", 7000, true, true, 0.0, 7.5},
  };
  int key = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + (c.commits ? ", committing" : ", holding"));
    db_->SetAliasOptions(c.options);
    Connection writer("TEST");
    writer.Sql("select count(*) from Table1").Open();  // connected before the holder starts
    ++key;
    double waited = 0;
    {
      Holder holder(db_->SqliteFile(), c.holdMs, c.commits);
      const auto start = std::chrono::steady_clock::now();
      try {
        writer.Sql("insert into Table1 values (" + std::to_string(key) + ", 'x', 'y')").ExecSQL();
        EXPECT_TRUE(c.stored) << "written while another program held the database";
      } catch (const EDatabaseError& e) {
        EXPECT_FALSE(c.stored) << e.what();
        EXPECT_EQ(e.Kind(), TDbErrorKind::Busy) << e.what();
      }
      waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      holder.Stop();
    }
    EXPECT_GE(waited, c.atLeast);
    EXPECT_LT(waited, c.below);
    writer.Sql("select count(*) from Table1 where SEQNUM = " + std::to_string(key)).Open();
    EXPECT_EQ(writer.query.Fields(0).AsString(), c.stored ? "1" : "0");
  }
}

TEST_F(SqliteTest, AnUnwritableDatabaseRefusesWritesClearly) {
  // Read-only through the driver's option (works as root as well) ...
  std::ofstream(db_->AliasFile()) << "[RO_DB]\ndriver = sqlite\ndatabase = \"" << db_->SqliteFile()
                                  << "\"\noptions = QSQLITE_OPEN_READONLY\n"
                                  << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << db_->SqliteFile() << "\"\n";
  Connection ro("RO", "RO_DB");
  ro.Sql(kList).Open();
  EXPECT_EQ(ro.query.RecordCount(), 6);
  try {
    ro.Sql("insert into Table1 values (60, 'x', 'y')").ExecSQL();
    FAIL() << "wrote to a read-only database";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("readonly"), std::string::npos) << e.what();
  }
  // ... and through the file's permissions, where they bind (not for root).
  if (geteuid() != 0) {
    chmod(db_->SqliteFile().c_str(), 0444);
    Connection c("TEST");
    c.Sql(kList).Open();
    EXPECT_THROW(c.Sql("delete from Table1").ExecSQL(), EDatabaseError);
    chmod(db_->SqliteFile().c_str(), 0644);
  }
  EXPECT_EQ(db_->Rows("select count(*) from Table1")[0][0], "6");
}

// A file that is not a database, or a damaged one, is found when the
// connection opens: one error, naming the alias and the file.
TEST_F(SqliteTest, AFileThatIsNotADatabaseIsReportedWhenItOpens) {
  const std::string junk = (db_->Folder() / "junk.sqlite").string();
  std::ofstream(junk) << std::string(4096, 'j');
  // The sample database with its schema page overwritten after the header.
  const std::string damaged = (db_->Folder() / "damaged.sqlite").string();
  std::filesystem::copy_file(db_->SqliteFile(), damaged);
  {
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file << std::string(400, '\x7f');
  }
  for (const std::string& path : {junk, damaged}) {
    SCOPED_TRACE(path);
    std::ofstream(db_->AliasFile()) << "[JUNK_DB]\ndriver = sqlite\ndatabase = \"" << path << "\"\n";
    Connection c("JUNK", "JUNK_DB");
    try {
      c.database.Open();
      FAIL() << "opened a database in " << path;
    } catch (const EDatabaseError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("JUNK_DB"), std::string::npos) << text;
      EXPECT_NE(text.find("the SQLite file " + path + " is not a database or is damaged"), std::string::npos)
          << text;
    }
    EXPECT_FALSE(c.database.Connected());
    EXPECT_THROW(c.Sql(kList).Open(), EDatabaseError);
    EXPECT_FALSE(c.query.Active());
  }
}

TEST_F(SqliteTest, TheKeyIsNotARowIdAlias) {
  // A NULL key is refused, never turned into a fresh key.
  EXPECT_THROW(db_->Exec("insert into Table1 (SEQNUM, CODE) values (NULL, 'x')"), EDBEngineError);
  // Numbers given as text become integers; the generated-key form works.
  db_->Exec("insert into Table1 values ('12', 'x', 'y')");
  db_->Exec("insert into Table1 (SEQNUM, CODE, DESCRIPTION) select Max(SEQNUM) + 1, 'm', 'n' from Table1");
  EXPECT_EQ(db_->Rows("select SEQNUM, typeof(SEQNUM) from Table1 where SEQNUM >= 12 order by 1"),
            (std::vector<std::vector<std::string>>{{"12", "integer"}, {"13", "integer"}}));
}

}  // namespace
}  // namespace db_test
