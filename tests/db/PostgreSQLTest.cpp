// What only PostgreSQL does: the options that every connection is given,
// what each connection sets, and connections that are lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>

#include "platform/ApplicationInfo.h"
#include "platform/Exceptions.h"
#include "platform/db/Alias.h"
#include "platform/db/internal/postgresql/PostgreSQL.h"
#include "tests/db/DbFixture.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"

namespace db_test {
namespace {

// The options handed to the driver, for the cases that decide whether the
// default connect_timeout applies.
TEST(PostgreSQLOptionsTest, TheDefaultTimeoutOnlyWhereNothingSetsOne) {
  const vornik_test::TempFolder folder("vornik-pgservice");
  std::ofstream(folder / "services.conf") << "# services\n[slow]\nhost=/tmp\nconnect_timeout=3\n"
                                              "[plain]\nhost=/tmp\n";
  const vornik_test::SavedVariables saved({"PGCONNECT_TIMEOUT", "PGSERVICE", "PGSERVICEFILE"});
  setenv("PGSERVICEFILE", (folder / "services.conf").c_str(), 1);
  struct Case {
    const char *options, *timeoutVariable, *serviceVariable;
    bool defaultTimeout;
  };
  const Case cases[] = {
      {"", "", "", true},
      {"sslmode=disable", "", "", true},
      {"connect_timeout=5", "", "", false},
      {"sslmode=disable;connect_timeout = 5", "", "", false},
      {"", "7", "", false},
      {"service=slow", "", "", false},
      {"service=plain", "", "", true},
      {"", "", "slow", false},
      {"", "", "plain", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " PGCONNECT_TIMEOUT=" + c.timeoutVariable +
                 " PGSERVICE=" + c.serviceVariable);
    setenv("PGCONNECT_TIMEOUT", c.timeoutVariable, 1);
    setenv("PGSERVICE", c.serviceVariable, 1);
    TAliasParams params;
    params.driver = "postgresql";
    params.options = c.options;
    const std::string options = platform_internal::PostgreSQLOptions(params, "it's me");
    EXPECT_EQ(options.rfind(c.options, 0), 0u) << options;
    EXPECT_EQ(options.find("connect_timeout=10") != std::string::npos, c.defaultTimeout) << options;
    // The program's name, quoted for libpq, unless something else names it.
    EXPECT_NE(options.find("fallback_application_name='it\\'s me'"), std::string::npos) << options;
  }
}

class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = TestDatabase::Create(Engine::PostgreSQL);
    if (!db_) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  static std::string Value(Connection& c, const std::string& select) {
    c.Sql(select).Open();
    const std::string value = c.query.Fields(0).AsString();
    c.query.Close();
    return value;
  }
  // Ends the server process of the connection from another session, as a
  // restarting server or an administrator does, and waits until it is gone.
  void Terminate(Connection& c) {
    const std::string pid = Value(c, "SELECT pg_backend_pid()");
    db_->Exec("SELECT pg_terminate_backend(" + pid + ")");
    for (int i = 0; i < 500; ++i) {
      if (db_->Rows("select count(*) from pg_stat_activity where pid = " + pid)[0][0] == "0") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the server process " << pid << " did not end";
  }
  std::unique_ptr<TestDatabase> db_;
};

TEST_F(PostgresTest, ConnectionsNameTheProgramAndBoundTheirLockWaits) {
  SetApplicationInfo({"vornik-db-test", "Vornik", "0.0.0", "vornik-db-test"});
  {
    Connection c("TEST");
    EXPECT_EQ(Value(c, "SHOW lock_timeout"), "5s");
    EXPECT_EQ(Value(c, "SHOW application_name"), "vornik-db-test");
    EXPECT_EQ(Value(c, "SHOW standard_conforming_strings"), "on");
  }
  // What the alias's options set is kept.
  db_->SetAliasOptions("application_name=mine;options='-c lock_timeout=1500'");
  Connection c("TEST");
  EXPECT_EQ(Value(c, "SHOW lock_timeout"), "1500ms");
  EXPECT_EQ(Value(c, "SHOW application_name"), "mine");
}

TEST_F(PostgresTest, ALostConnectionComesBackAndAChangeNeverRunsTwice) {
  Connection c("TEST");
  const std::string database = Value(c, "SELECT current_database()");
  auto rowsOf = [&](const std::string& where) {
    return db_->Rows("select SEQNUM, CODE from Table1 where " + where);
  };
  auto failureOf = [&](const std::string& statement) {
    try {
      c.Sql(statement).ExecSQL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectionLost) << e.what();
      return e.Message();
    }
    ADD_FAILURE() << "ran on a lost connection: " << statement;
    return std::string();
  };

  // A read runs again on the connection opened anew.
  Terminate(c);
  c.Sql(kList).Open();
  EXPECT_EQ(c.query.RecordCount(), 6);

  // Lost before the change was sent: it was not made, and that is said.
  Terminate(c);
  EXPECT_EQ(failureOf("insert into Table1 values (70, 'LOST', 'Lost')"),
            "The connection to the database was lost and has been restored; the change was not made.");
  EXPECT_TRUE(rowsOf("SEQNUM = 70").empty());
  c.Sql("insert into Table1 values (70, 'BACK', 'Back')").ExecSQL();
  EXPECT_EQ(rowsOf("SEQNUM = 70"), (std::vector<std::vector<std::string>>{{"70", "BACK"}}));

  // Lost while the change ran (it waited for a row that another session
  // holds): whether it was made cannot be told.
  Connection locker("LOCKER");
  locker.Sql("BEGIN").ExecSQL();
  locker.Sql("SELECT * FROM Table1 WHERE SEQNUM = 2 FOR UPDATE").ExecSQL();
  std::thread killer([server = std::string(std::getenv("VORNIK_TEST_PG")), database] {
    PGconn* admin = PQconnectdb(server.c_str());
    for (int i = 0; i < 500 && PQstatus(admin) == CONNECTION_OK; ++i) {
      PGresult* r = PQexec(admin, ("select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
                                   database + "' and wait_event_type = 'Lock'").c_str());
      const bool done = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
      PQclear(r);
      if (done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    PQfinish(admin);
  });
  EXPECT_EQ(failureOf("update Table1 set CODE = 'CHANGED' where SEQNUM = 2"),
            "The connection to the database was lost and has been restored; it is not known whether "
            "the change was made.");
  killer.join();
  locker.Sql("ROLLBACK").ExecSQL();
  EXPECT_EQ(rowsOf("SEQNUM = 2"), (std::vector<std::vector<std::string>>{{"2", "GAD-02"}}));
  c.Sql("update Table1 set CODE = 'CHANGED' where SEQNUM = 2").ExecSQL();
  EXPECT_EQ(rowsOf("SEQNUM = 2"), (std::vector<std::vector<std::string>>{{"2", "CHANGED"}}));
}

}  // namespace
}  // namespace db_test
