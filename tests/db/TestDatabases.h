#pragma once
// Fresh sample databases for tests, on SQLite and on the throwaway
// PostgreSQL server, reached through an alias file in a temporary folder.
//
// Usage (one table of cases over both engines):
//
//   #include "tests/db/TestDatabases.h"
//
//   class EditorTest : public ::testing::TestWithParam<vornik_test::Engine> {};
//
//   TEST_P(EditorTest, ListsTheRows) {
//     auto db = vornik_test::TestDatabase::Create(GetParam());  // alias TEST_DB
//     if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
//     // Components with AliasName "TEST_DB" now reach a new Table1 holding the
//     // rows of app/sample_db.sql; db->Rows("select ...") reads it directly
//     // through a connection of its own, db->Exec("...") changes it.
//   }
//
//   INSTANTIATE_TEST_SUITE_P(Engines, EditorTest, vornik_test::AllEngines(),
//                            vornik_test::EngineName);
//
// Create sets VORNIK_ALIASES to its alias file while the object lives and
// restores it afterwards. PostgreSQL cases need VORNIK_TEST_PG (set by
// scripts/pg-test-server.sh); without it Create returns nullptr, or throws
// when VORNIK_REQUIRE_PG=1, so that a run that must cover PostgreSQL fails.
// Each PostgreSQL database has a unique name and is dropped at the end, so
// test programs may run in parallel.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/db/Alias.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#ifndef VORNIK_SOURCE_DIR
#error "VORNIK_SOURCE_DIR must name the source tree (tests/CMakeLists.txt defines it)"
#endif

namespace vornik_test {

enum class Engine { SQLite, PostgreSQL };

inline const char* const kNoPostgres =
    "PostgreSQL cases need VORNIK_TEST_PG (scripts/pg-test-server.sh sets it)";

inline ::testing::internal::ParamGenerator<Engine> AllEngines() {
  return ::testing::Values(Engine::SQLite, Engine::PostgreSQL);
}

// How test names and failure messages show an engine.
inline void PrintTo(Engine engine, std::ostream* os) {
  *os << (engine == Engine::SQLite ? "SQLite" : "PostgreSQL");
}

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// The text of the sample database script.
inline std::string SampleScript() { return ReadFile(std::string(VORNIK_SOURCE_DIR) + "/app/sample_db.sql"); }

class TestDatabase {
 public:
  // A fresh database holding the sample script's table and rows, under
  // `alias` in a new alias file. nullptr when the engine is not available
  // (PostgreSQL without VORNIK_TEST_PG, unless VORNIK_REQUIRE_PG=1).
  // `serverVariable` names the variable that says how to reach the
  // PostgreSQL server (VORNIK_TEST_PG_RESTARTABLE for RestartableServer's).
  static std::unique_ptr<TestDatabase> Create(Engine engine, const std::string& alias = "TEST_DB",
                                              bool withSampleSchema = true,
                                              const char* serverVariable = "VORNIK_TEST_PG") {
    std::string server;
    if (engine == Engine::PostgreSQL) {
      const char* pg = std::getenv(serverVariable);
      if (!pg || !*pg) {
        const char* require = std::getenv("VORNIK_REQUIRE_PG");
        if (require && std::string(require) == "1")
          throw std::runtime_error(std::string("VORNIK_REQUIRE_PG=1 but ") + serverVariable + " is not set");
        return nullptr;
      }
      server = pg;
    }
    std::unique_ptr<TestDatabase> db(new TestDatabase(engine, alias, server));
    if (withSampleSchema) db->RunScript(SampleScript());
    return db;
  }

  ~TestDatabase() {
    try {
      if (engine_ == Engine::PostgreSQL && !pgName_.empty())
        Run(kAdminAlias, "DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << pgName_ << ": " << e.what();
    }
  }

  Engine engine() const { return engine_; }
  // The alias file's name of the engine's driver.
  const char* Driver() const { return engine_ == Engine::SQLite ? "sqlite" : "postgresql"; }
  const std::string& Alias() const { return alias_; }
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  std::string AliasFile() const { return (folder_ / "aliases.ini").string(); }
  // The SQLite file (SQLite only).
  std::string SqliteFile() const { return (folder_ / "test.sqlite").string(); }

  // Writes the alias file again with `options` for the alias (the
  // administration alias keeps none); connections opened later take them.
  void SetAliasOptions(const std::string& options) {
    options_ = options;
    WriteAliases();
  }

  // PostgreSQL: the alias connects as `user` from now on (a role that the
  // test made); Exec and Rows keep the server's user, so the test can still
  // reach the database when that role cannot.
  void SetAliasUser(const std::string& user) {
    aliasUser_ = user;
    WriteAliases();
  }
  // A statement on the server's administration database (roles).
  void AdminExec(const std::string& sql) const { Run(kAdminAlias, sql); }

  // Points the alias (PostgreSQL only; the administration alias stays on
  // the server) at the pooler that `variable` names, as VORNIK_TEST_PG
  // names the server (VORNIK_TEST_PGBOUNCER_SESSION, ..._TRANSACTION, which
  // scripts/pg-test-server.sh sets). False when the variable is not set.
  bool ThroughPooler(const char* variable) {
    const char* pooler = std::getenv(variable);
    if (engine_ != Engine::PostgreSQL || !pooler || !*pooler) return false;
    std::istringstream words(pooler);
    std::string word;
    while (words >> word) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) continue;
      if (word.substr(0, eq) == "host") aliasHost_ = word.substr(eq + 1);
      else if (word.substr(0, eq) == "port") aliasPort_ = word.substr(eq + 1);
    }
    WriteAliases();
    return true;
  }

  // Runs one statement through a connection of its own; raises the
  // database's error.
  void Exec(const std::string& sql) const { Run(aliasUser_.empty() ? alias_ : kOwnerAlias, sql); }
  // The message that the database gives for a statement that it refuses;
  // a test failure when it takes it.
  std::string ErrorOf(const std::string& sql) const {
    try {
      Exec(sql);
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    ADD_FAILURE() << "the database took: " << sql;
    return "";
  }
  // Runs each statement of a script for the engine (statements end with
  // ";" at line ends; see SplitSqlScript).
  void RunScript(const std::string& script) const {
    for (const std::string& statement : SplitSqlScript(script, Driver())) Exec(statement);
  }
  // The rows of a query, each value as its AsString text.
  std::vector<std::vector<std::string>> Rows(const std::string& select) const {
    Session session(aliasUser_.empty() ? alias_ : kOwnerAlias, select);
    TQuery& query = session.query;
    query.Open();
    std::vector<std::vector<std::string>> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Fields(i).AsString());
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  static constexpr const char* kAdminAlias = "VORNIK_TEST_ADMIN";
  static constexpr const char* kOwnerAlias = "VORNIK_TEST_OWNER";

  TestDatabase(Engine engine, const std::string& alias, const std::string& server)
      : engine_(engine), alias_(alias) {
    setenv("VORNIK_ALIASES", AliasFile().c_str(), 1);

    if (engine == Engine::SQLite) {
      std::ofstream(SqliteFile()).flush();  // an empty file is an empty database
      WriteAliases();
      return;
    }
    std::istringstream words(server);
    std::string word;
    while (words >> word) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
      if (key == "host") host_ = value;
      else if (key == "port") port_ = value;
      else if (key == "user") user_ = value;
      else if (key == "dbname") admin_ = value;
    }
    static std::atomic<int> counter{0};
    pgName_ = "vornik_t_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
              std::to_string(std::rand() % 100000);
    WriteAliases();
    Run(kAdminAlias, "CREATE DATABASE " + pgName_ +
                         " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
  }

  void WriteAliases() const {
    std::ofstream aliases(AliasFile());
    const std::string options = options_.empty() ? "" : "options = \"" + options_ + "\"\n";
    if (engine_ == Engine::SQLite) {
      aliases << "[" << alias_ << "]\ndriver = sqlite\ndatabase = \"" << SqliteFile() << "\"\n" << options;
      return;
    }
    auto section = [&](const std::string& name, const std::string& database, const std::string& host,
                       const std::string& port, const std::string& user) {
      aliases << "[" << name << "]\ndriver = postgresql\ndatabase = " << database << "\n";
      if (!host.empty()) aliases << "host = \"" << host << "\"\n";
      if (!port.empty()) aliases << "port = " << port << "\n";
      if (!user.empty()) aliases << "user = " << user << "\n";
    };
    section(kAdminAlias, admin_, host_, port_, user_);
    if (!aliasUser_.empty()) section(kOwnerAlias, pgName_, host_, port_, user_);
    section(alias_, pgName_, aliasHost_.empty() ? host_ : aliasHost_, aliasPort_.empty() ? port_ : aliasPort_,
            aliasUser_.empty() ? user_ : aliasUser_);
    aliases << options;
  }

  static std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "vornik-test-helper-" + std::to_string(++counter);
  }

  // A connection of its own through `alias`, and a query on it that holds
  // `sql`.
  struct Session {
    Session(const std::string& alias, const std::string& sql) : database(nullptr), query(nullptr) {
      database.SetAliasName(alias);
      database.SetDatabaseName(UniqueName());
      database.SetLoginPrompt(false);
      query.SetDatabaseName(database.DatabaseName());
      query.SQL().Add(sql);
    }
    TDatabase database;
    TQuery query;
  };

  static void Run(const std::string& alias, const std::string& sql) { Session(alias, sql).query.ExecSQL(); }

  Engine engine_;
  std::string alias_;
  TempFolder folder_{"vornik-testdb"};  // removed after the database is dropped
  std::string pgName_;
  std::string host_, port_, user_, admin_ = "postgres";
  std::string aliasHost_, aliasPort_;  // a pooler's, for the alias alone (ThroughPooler)
  std::string options_;
  std::string aliasUser_;
  SavedVariables savedAliases_{"VORNIK_ALIASES"};  // put back after the database is dropped
};

// A fixture whose cases run on each engine (instantiate it with
// AllEngines()), each with a fresh sample database in db_; a case is
// skipped where the engine is not available. A fixture that does more in
// its SetUp calls EngineTest::SetUp() first and returns if IsSkipped().
class EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    db_ = TestDatabase::Create(GetParam());
    if (!db_) GTEST_SKIP() << kNoPostgres;
  }
  bool IsSqlite() const { return GetParam() == Engine::SQLite; }
  std::unique_ptr<TestDatabase> db_;
};

// The restartable PostgreSQL server of scripts/pg-test-server.sh, for a
// test that stops and starts a server while it runs:
//
//   auto server = vornik_test::RestartableServer::Take();
//   if (!server) GTEST_SKIP() << vornik_test::kNoPostgres;
//   auto db = TestDatabase::Create(Engine::PostgreSQL, "TEST_DB", true,
//                                  vornik_test::RestartableServer::kVariable);
//   server->Stop(); ... server->Start();
//
// Taking it waits for its lock, so that such tests, in any test program,
// take turns; giving it back starts the server again if the test left it
// stopped. Declare it before the databases on it, which are dropped first.
class RestartableServer {
 public:
  static constexpr const char* kVariable = "VORNIK_TEST_PG_RESTARTABLE";

  // nullptr without the server, unless VORNIK_REQUIRE_PG=1 makes it throw.
  static std::unique_ptr<RestartableServer> Take() {
    const char* server = std::getenv(kVariable);
    const char* ctl = std::getenv("VORNIK_TEST_PG_CTL");
    if (!server || !*server || !ctl || !*ctl) {
      const char* require = std::getenv("VORNIK_REQUIRE_PG");
      if (require && std::string(require) == "1")
        throw std::runtime_error(std::string("VORNIK_REQUIRE_PG=1 but ") + kVariable +
                                 " or VORNIK_TEST_PG_CTL is not set");
      return nullptr;
    }
    const int lock = open(ctl, O_RDONLY | O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) throw std::runtime_error(std::string("cannot lock ") + ctl);
    return std::unique_ptr<RestartableServer>(new RestartableServer(ctl, lock));
  }
  ~RestartableServer() {
    if (stopped_) Start();
    close(lock_);
  }
  RestartableServer(const RestartableServer&) = delete;
  RestartableServer& operator=(const RestartableServer&) = delete;

  // Each returns once the server has stopped, or accepts connections;
  // Start does nothing while the server runs.
  void Stop() {
    Control("stop");
    stopped_ = true;
  }
  void Start() {
    if (!stopped_) return;
    Control("start");
    stopped_ = false;
  }

 private:
  RestartableServer(std::string ctl, int lock) : ctl_(std::move(ctl)), lock_(lock) {}
  void Control(const std::string& what) {
    const std::string command = "'" + ctl_ + "' " + what;
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command << " failed";
  }
  std::string ctl_;
  int lock_;
  bool stopped_ = false;
};

}  // namespace vornik_test
