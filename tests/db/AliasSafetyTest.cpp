// The alias reader against hostile or mistaken alias files: a password in
// any form that libpq would take is refused, no message repeats a secret,
// every fault names its line, and a default database path that is a
// dangling symbolic link is refused without making anything.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/db/Alias.h"
#include "tests/db/AliasFixture.h"

namespace {

namespace fs = std::filesystem;

class AliasSafetyTest : public vornik_test::AliasFixture {};

TEST_F(AliasSafetyTest, FaultsAreRefusedOnTheirLineWithoutTheSecret) {
  RegisterDefaultDatabase("SAFETY_DB", "CREATE TABLE Table1 (A INT);\n");
  const fs::path nowhere = folder_ / "gone" / "nowhere.sqlite";
  struct Case {
    const char* name;
    std::string file;   // the alias file; empty: none
    const char* alias;
    const char* cause;
    std::string where;  // "line N" of the alias file, or the path at fault
    std::function<void()> setup = [] {};
  };
  const std::string pg = "[PG]\ndriver = postgresql\n";
  const Case cases[] = {
      {"form feed before the =", pg + "options = password\f=secret\n", "PG", ".pgpass", "line 3"},
      {"vertical tab before the =", pg + "options = connect_timeout=5 password\v=secret\n", "PG", ".pgpass", "line 3"},
      {"carriage return before the =", pg + "options = password\r=secret\n", "PG", ".pgpass", "line 3"},
      {"a \";\" before the = (made a blank)", pg + "options = password;=secret\n", "PG", ".pgpass", "line 3"},
      {"sslpassword, quoted", pg + "options = sslpassword = 'secret'\n", "PG", ".pgpass", "line 3"},
      {"dbname URI with user-info in the options", pg + "options = dbname=postgresql://u:secret@h/db\n", "PG",
       ".pgpass", "line 3"},
      {"dbname URI with an encoded password parameter",
       pg + "options = \"dbname='postgresql://h/db?pass%77ord=secret'\"\n", "PG", ".pgpass", "line 3"},
      {"database URI with an encoded password parameter",
       "[PG]\ndatabase = postgresql://h/db?pass%77ord=secret\ndriver = postgresql\n", "PG", ".pgpass", "line 2"},
      {"database conninfo with a form feed", pg + "database = \"host=h password\f=secret\"\n", "PG", ".pgpass",
       "line 3"},
      {"options libpq cannot read", pg + "port = 5432\noptions = sslmode=require secret\n", "PG", "libpq can read",
       "line 4"},
      {"options libpq cannot read, a quote left open", pg + "options = \"sslmode='secret\"\n", "PG", "libpq can read",
       "line 3"},
      {"URI with user-info as a SQLite path", "[LITE]\ndriver = sqlite\ndatabase = postgresql://u:secret@h/db\n",
       "LITE", "u:***@h/db does not exist", "line 3"},
      {"unknown driver", "[X]\n\ndriver = secret\ndatabase = x\n", "X", "unknown driver", "line 3"},
      {"no driver: the section's line", "[A]\ndriver = sqlite\n[ND]\ndatabase = secret\n", "ND", "no driver", "line 3"},
      {"SQLite without a database: the section's line", "\n[LITE]\ndriver = sqlite\n", "LITE", "needs database",
       "line 2"},
      {"port holding a URI", pg + "port = postgresql://u:secret@h\n", "PG", "port", "line 3"},
      {"SQLite file that is a dangling link", "[LITE]\ndriver = sqlite\ndatabase = link.sqlite\n", "LITE",
       "points at nothing", "line 3",
       [&] { fs::create_symlink(nowhere, ConfigFolder() / "link.sqlite"); }},
      {"default database that is a dangling link", "", "SAFETY_DB", "a symbolic link that points at nothing",
       (folder_ / "data" / "vornik" / "safety_db.sqlite").string(),
       [&] {
         fs::create_directories(folder_ / "data" / "vornik");
         fs::create_symlink(nowhere, folder_ / "data" / "vornik" / "safety_db.sqlite");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_ / "config");
    fs::remove_all(folder_ / "data");
    if (!c.file.empty()) WriteAliases(c.file);
    c.setup();
    const std::string error = ErrorOf(c.alias);
    EXPECT_NE(error.find("Database alias '" + std::string(c.alias) + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    const std::string where = c.file.empty() ? c.where : "aliases.ini " + c.where + ":";
    EXPECT_NE(error.find(where), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << "opened through the link";
  }
  // Only the link is there: no temporary left behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(DataFolder()), fs::directory_iterator()), 1);
  // Without the link, the default database is made as ever.
  fs::remove(DataFolder() / "safety_db.sqlite");
  EXPECT_EQ(ResolveAlias("SAFETY_DB").database, (DataFolder() / "safety_db.sqlite").string());
}

// What was accepted before stays accepted: settings libpq reads without a
// password, a database name that is no connection text, a SQLite driver's
// options that are not libpq's.
TEST_F(AliasSafetyTest, SettingsWithoutAPasswordStayAccepted) {
  fs::create_directories(ConfigFolder());
  std::ofstream(ConfigFolder() / "lite.sqlite").flush();
  struct Case {
    const char* name;
    std::string lines;  // after the [A] line
    std::string options;
    std::string database;
  };
  const Case cases[] = {
      {"the word password as a value", "driver = postgresql\noptions = application_name=password;connect_timeout=5\n",
       "application_name=password;connect_timeout=5", ""},
      {"libpq's other keys",
       "driver = postgresql\noptions = \"options='-c lock_timeout=1500' passfile=/p service=s\"\n",
       "options='-c lock_timeout=1500' passfile=/p service=s", ""},
      {"a URI with a user alone, in the options",
       "driver = postgresql\noptions = dbname=postgresql://alice@h/db sslmode=disable\n",
       "dbname=postgresql://alice@h/db sslmode=disable", ""},
      {"a conninfo database", "driver = postgresql\ndatabase = \"host=h dbname=sales\"\n", "", "host=h dbname=sales"},
      {"a database name libpq cannot read as settings", "driver = postgresql\ndatabase = \"a=b c\"\n", "", "a=b c"},
      {"SQLite options", "driver = sqlite\ndatabase = lite.sqlite\noptions = QSQLITE_OPEN_READONLY\n",
       "QSQLITE_OPEN_READONLY", (ConfigFolder() / "lite.sqlite").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAliases("[A]\n" + c.lines);
    try {
      const TAliasParams p = ResolveAlias("A");
      EXPECT_EQ(p.options, c.options);
      EXPECT_EQ(p.database, c.database);
    } catch (const EDatabaseError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

}  // namespace
