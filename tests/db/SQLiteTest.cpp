// What only SQLite does: busy waits, read-only databases, files that are
// not databases, and a key that is not a row id.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

TEST_F(SqliteTest, ConnectionsWaitForABusyDatabase) {
  Connection c("TEST");
  c.Sql("PRAGMA busy_timeout").Open();
  EXPECT_EQ(c.query.Fields(0).AsString(), "5000");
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
