// Aliases and the default database (no server involved), and the split of
// a database script by driver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/db/Alias.h"
#include "tests/db/AliasFixture.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

class AliasTest : public vornik_test::AliasFixture {};

TEST(SqlScriptTest, AMarkedStatementIsForItsDriverOnly) {
  const std::string script =
      "CREATE TABLE T (A INT);\n"
      "--@postgresql\n"
      "CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS\n"
      "  $$BEGIN PERFORM 1; RETURN NULL; END$$;\n"
      "-- a comment\n"
      "INSERT INTO T VALUES (1);\n"
      "--@SQLite\n"
      "PRAGMA user_version = 1;\n";
  const std::string create = "CREATE TABLE T (A INT)", insert = "INSERT INTO T VALUES (1)";
  const std::string function =
      "CREATE FUNCTION f() RETURNS trigger LANGUAGE plpgsql AS\n  $$BEGIN PERFORM 1; RETURN NULL; END$$";
  EXPECT_EQ(SplitSqlScript(script, "sqlite"), (std::vector<std::string>{create, insert, "PRAGMA user_version = 1"}));
  EXPECT_EQ(SplitSqlScript(script, "postgresql"), (std::vector<std::string>{create, function, insert}));
  EXPECT_EQ(SplitSqlScript(script), (std::vector<std::string>{create, insert}));
}

TEST_F(AliasTest, FoldersFollowTheEnvironment) {
  EXPECT_EQ(AliasFilePath(), (folder_ / "config" / "vornik" / "aliases.ini").string());
  EXPECT_EQ(DataFolderPath(), (folder_ / "data" / "vornik").string());
  setenv("VORNIK_ALIASES", "/somewhere/else.ini", 1);
  EXPECT_EQ(AliasFilePath(), "/somewhere/else.ini");
}

TEST_F(AliasTest, TheDefaultDatabaseIsMadeOnceAndThenReused) {
  struct Umask {
    mode_t old = umask(0);
    ~Umask() { umask(old); }
  } open;
  RegisterDefaultDatabase("DEFAULT_DB", vornik_test::SampleScript());
  const TAliasParams first = ResolveAlias("default_db");
  EXPECT_EQ(first.driver, "sqlite");
  EXPECT_EQ(first.database, (folder_ / "data" / "vornik" / "default_db.sqlite").string());
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"default_db.sqlite"}));  // no temporary left
  {
    Connection c("DEFAULTS", "DEFAULT_DB");
    c.Sql(kList).Open();
    EXPECT_EQ(c.query.RecordCount(), 6);
    c.Sql("insert into Table1 values (50, 'K', 'Kept')").ExecSQL();
  }
  // The second time the same file is used as it is.
  EXPECT_EQ(ResolveAlias("DEFAULT_DB").database, first.database);
  {
    Connection c("DEFAULTS", "DEFAULT_DB");
    c.Sql("select DESCRIPTION from Table1 where SEQNUM = 50").Open();
    EXPECT_EQ(c.query.Fields(0).AsString(), "Kept");
  }
  // The folders made for it are the user's alone, whatever the umask.
  for (const auto& folder : {folder_ / "data", folder_ / "data" / "vornik"}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
}

TEST_F(AliasTest, AFailedFirstStartLeavesNoDatabase) {
  RegisterDefaultDatabase("BROKEN_DB", "CREATE TABLE T (A INT);\nthis is not sql;\n");
  const std::string error = ErrorOf("BROKEN_DB");
  EXPECT_NE(error.find("BROKEN_DB"), std::string::npos) << error;
  EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
  EXPECT_TRUE(DataFiles().empty());
  // What a start killed while it made the file leaves behind is removed.
  const auto stale = folder_ / "data" / "vornik" / ".broken_db.sqlite.new-AbCdEf";
  std::ofstream(stale) << "half made";
  std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // Fixed, it is made the next time.
  RegisterDefaultDatabase("BROKEN_DB", "CREATE TABLE T (A INT);\n");
  EXPECT_NO_THROW(ResolveAlias("BROKEN_DB"));
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"broken_db.sqlite"}));
}

TEST_F(AliasTest, TheAliasFileWinsOverTheDefault) {
  RegisterDefaultDatabase("MINE", "CREATE TABLE T (A INT);\n");
  std::filesystem::create_directories(folder_ / "config" / "vornik");
  std::ofstream(folder_ / "config" / "vornik" / "mine.sqlite").flush();
  WriteAliases(
      "; my databases\n"
      "[mine]\n"
      "Driver = SQLite      ; the engine\n"
      "database = mine.sqlite\n"
      "[server]\n"
      "driver = postgresql\n"
      "database = \"sales db\"\n"
      "host = /run/postgresql\n"
      "port = 5433\n"
      "user = alice\n"
      "options = connect_timeout=5\n");
  const TAliasParams mine = ResolveAlias("MINE");
  EXPECT_EQ(mine.driver, "sqlite");
  // A relative file is taken from the alias file's folder.
  EXPECT_EQ(mine.database, (folder_ / "config" / "vornik" / "mine.sqlite").string());
  EXPECT_TRUE(DataFiles().empty());
  const TAliasParams server = ResolveAlias("Server");
  EXPECT_EQ(server.driver, "postgresql");
  EXPECT_EQ(server.database, "sales db");
  EXPECT_EQ(server.host, "/run/postgresql");
  EXPECT_EQ(server.port, 5433);
  EXPECT_EQ(server.user, "alice");
  EXPECT_EQ(server.options, "connect_timeout=5");
  EXPECT_TRUE(server.ports.empty());
}

// A list of hosts takes a list of ports, as libpq does: each from 1 to
// 65535.
TEST_F(AliasTest, APortListGivesOnePortPerHost) {
  struct Case {
    const char* port;
    int first;
    const char* list;  // nullptr: refused
  };
  const Case cases[] = {
      {"5432,5433", 5432, "5432,5433"},
      {"5433 , 5432,6432", 5433, "5433,5432,6432"},
      {"6432", 6432, ""},
      {"5432,", 0, nullptr},
      {",5432", 0, nullptr},
      {"5432,65536", 0, nullptr},
      {"5432;5433", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    WriteAliases(std::string("[PG]\ndriver = postgresql\ndatabase = d\nhost = a,b\nport = ") + c.port + "\n");
    if (!c.list) {
      const std::string error = ErrorOf("PG");
      EXPECT_NE(error.find("the port must be a number from 1 to 65535"), std::string::npos) << error;
      continue;
    }
    const TAliasParams p = ResolveAlias("PG");
    EXPECT_EQ(p.host, "a,b");
    EXPECT_EQ(p.port, c.first);
    EXPECT_EQ(p.ports, c.list);
  }
}

TEST_F(AliasTest, BadAliasesAreRefusedNamingTheAliasAndTheCause) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no alias file
    const char* alias;
    const char* cause;
    const char* secret;  // must not appear in the message
  };
  const Case cases[] = {
      {"unknown, no file", nullptr, "NOPE_DB", "unknown alias", nullptr},
      {"unknown, in a file", "[OTHER]\ndriver = sqlite\ndatabase = x\n[Third]\n", "NOPE_DB",
       "aliases.ini does not define it (it defines OTHER, Third)", nullptr},
      {"password", "[PG]\ndriver = postgresql\nuser = bob\npassword = hunter2\n", "PG", ".pgpass", "hunter2"},
      {"password in the options", "[PG]\ndriver = postgresql\noptions = connect_timeout=5;PASSWORD =hunter2\n",
       "PG", ".pgpass", "hunter2"},
      {"password in the options after a space", "[PG]\ndriver = postgresql\noptions = sslmode=disable password=hunter2\n",
       "PG", ".pgpass", "hunter2"},
      {"sslpassword in the options", "[PG]\ndriver = postgresql\noptions = sslmode=require;sslpassword=hunter2\n",
       "PG", "line 3", "hunter2"},
      {"password in a URI", "[PG]\ndatabase = postgresql://bob:hunter2@localhost/db\ndriver = postgresql\n",
       "PG", "line 2", "hunter2"},
      {"password as a URI's parameter", "[PG]\ndriver = postgresql\ndatabase = postgres://localhost/db?password=hunter2\n",
       "PG", "line 3", "hunter2"},
      {"password in a URI in the options", "[PG]\ndriver = postgresql\noptions = dbname=postgresql://bob:hunter2@/db\n",
       "PG", "line 3", "hunter2"},
      {"bad driver", "[ORA]\ndriver = oracle\ndatabase = x\n", "ORA", "unknown driver", nullptr},
      {"no driver", "[ND]\ndatabase = x\n", "ND", "no driver", nullptr},
      {"missing SQLite file", "[GONE]\ndriver = sqlite\ndatabase = /nonexistent/gone.sqlite\n", "GONE",
       "does not exist", nullptr},
      {"bad port", "[PG]\ndriver = postgresql\nport = 99999\n", "PG", "port", nullptr},
      {"unknown key", "[PG]\ndriver = postgresql\ndatabse = x\n", "PG", "unknown key", nullptr},
      {"not key = value", "[PG]\ndriver postgresql\n", "PG", "line 2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_ / "config");
    if (c.file) WriteAliases(c.file);
    const std::string error = ErrorOf(c.alias);
    EXPECT_NE(error.find(c.alias), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    if (c.secret) {
      EXPECT_EQ(error.find(c.secret), std::string::npos) << error;
    }
  }
  // An alias file that is there, or one that VORNIK_ALIASES names, decides:
  // what is not in it, or not there, is an error, never a silent fall back
  // to the default database.
  RegisterDefaultDatabase("FALLBACK_DB", "CREATE TABLE T (A INT);\n");
  struct Fallback {
    const char* name;
    std::string aliases;  // VORNIK_ALIASES, or "" for the default path
    std::function<void()> make;
    const char* cause;
  };
  const std::string folderAsFile = (folder_ / "folder.ini").string();
  const std::vector<Fallback> fallbacks = {
      {"file without the alias", "", [&] { WriteAliases("[TEST-DB]\ndriver = sqlite\n"); },
       "does not define it (it defines TEST-DB)"},
      {"default path is a folder", "",
       [&] { std::filesystem::create_directories(folder_ / "config" / "vornik" / "aliases.ini"); },
       "is not a file"},
      {"VORNIK_ALIASES names no file", (folder_ / "typo.ini").string(), [] {}, "typo.ini named by VORNIK_ALIASES does not exist"},
      {"VORNIK_ALIASES names a folder", folderAsFile, [&] { std::filesystem::create_directories(folderAsFile); },
       "folder.ini is not a file"},
  };
  for (const Fallback& f : fallbacks) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove_all(folder_ / "config");
    if (f.aliases.empty()) unsetenv("VORNIK_ALIASES");
    else setenv("VORNIK_ALIASES", f.aliases.c_str(), 1);
    f.make();
    const std::string error = ErrorOf("FALLBACK_DB");
    EXPECT_NE(error.find(f.cause), std::string::npos) << error;
    EXPECT_NE(error.find("FALLBACK_DB"), std::string::npos) << error;
  }
  EXPECT_TRUE(DataFiles().empty());
}

TEST_F(AliasTest, AServerThatCannotBeReachedNamesTheAlias) {
  WriteAliases("[FAR_DB]\ndriver = postgresql\nhost = \"" + (folder_ / "no-server").string() +
               "\"\ndatabase = x\noptions = connect_timeout=2\n");
  Connection c("FAR", "FAR_DB");
  try {
    c.database.Open();
    FAIL() << "connected to nothing";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("FAR_DB"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no-server"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(c.database.Connected());
  // Opening the query reports the same.
  EXPECT_THROW(c.Sql(kList).Open(), EDatabaseError);
}

TEST_F(AliasTest, AnAliasDefaultFileNameCannotLeaveTheDataFolder) {
  RegisterDefaultDatabase("../../escape", "CREATE TABLE T (A INT);\n");
  const TAliasParams p = ResolveAlias("../../escape");
  EXPECT_EQ(std::filesystem::path(p.database).parent_path(), folder_ / "data" / "vornik");
}

}  // namespace
}  // namespace db_test
