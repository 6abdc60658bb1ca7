// What only PostgreSQL does: the options that every connection is given,
// what each connection sets, and connections that are lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// Whether one snapshot's text may see a transaction done that another does
// not: what a read may have missed before listening started.
TEST(PostgreSQLSnapshotTest, OnlyATransactionDoneInTheLaterOneCounts) {
  struct Case {
    const char *later, *earlier;
    bool seesMore;
  };
  const Case cases[] = {
      {"100:100:", "100:100:", false},
      {"100:101:", "100:100:", true},              // 100 began and ended since
      {"100:100:", "100:101:", false},             // the other way round
      {"100:102:100,101", "100:100:", false},      // begun since, still running
      {"100:102:101", "100:100:", true},           // 100 of them is done
      {"101:101:", "100:101:100", true},           // running then, done now
      {"100:103:100,101,102", "100:101:100", false},  // all still running
      {"100:103:100,102", "100:101:100", true},       // 101 began and ended since
      {"not a snapshot", "100:100:", true},
      {"100:100:", "", true},
      {"100:100:7x", "100:100:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.later) + " against " + c.earlier);
    EXPECT_EQ(platform_internal::PostgreSQLSnapshotSeesMore(c.later, c.earlier), c.seesMore);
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


// A list of hosts and ports: libpq tries each in turn (here the first has
// no server), and with target_session_attrs=read-write keeps the one that
// takes changes.
TEST_F(PostgresTest, AnAliasListsServersAndPortsToTryInTurn) {
  std::string host, port, user;
  std::istringstream words(std::getenv("VORNIK_TEST_PG"));
  for (std::string word; words >> word;) {
    if (word.rfind("host=", 0) == 0) host = word.substr(5);
    if (word.rfind("port=", 0) == 0) port = word.substr(5);
    if (word.rfind("user=", 0) == 0) user = word.substr(5);
  }
  Connection admin("ADMIN");
  const std::string database = Value(admin, "SELECT current_database()");
  std::ofstream(db_->AliasFile(), std::ios::app)
      << "[LISTED]\ndriver = postgresql\ndatabase = " << database << "\nhost = \"" << host << "/none," << host
      << "\"\nport = 5999," << port << "\nuser = " << user << "\noptions = target_session_attrs=read-write\n";
  Connection listed("LISTED", "LISTED");
  EXPECT_EQ(Value(listed, "SELECT count(*) FROM Table1"), "6");
  listed.Sql("insert into Table1 values (80, 'LIST', 'Listed')").ExecSQL();
  EXPECT_EQ(listed.query.RowsAffected(), 1);
}

// A change on a server that takes none (a standby, or a database that
// reads only) says so, naming the alias and the way to the primary.
TEST_F(PostgresTest, AReadOnlyServerIsNamedAsSuch) {
  db_->Exec("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET default_transaction_read_only = on', "
            "current_database()); END$$");
  Connection c("READONLY");
  try {
    c.Sql("insert into Table1 values (81, 'RO', 'Read only')").ExecSQL();
    ADD_FAILURE() << "a read-only server took a change";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Message(),
              "Database alias 'TEST_DB': the server is a read-only standby (or takes no changes in this session), "
              "so nothing can be changed there. Point the alias at the primary server, or list every server in "
              "the alias (host = a,b and port = 5432,5432) with options = target_session_attrs=read-write, so that "
              "it connects to the one that takes changes.\n(cannot execute INSERT in a read-only transaction)");
  }
  EXPECT_EQ(Value(c, "SELECT count(*) FROM Table1"), "6");
}

// The log of the shared test server, which pg-test-server.sh writes beside
// its socket.
std::string ServerLog() {
  std::string host;
  std::istringstream words(std::getenv("VORNIK_TEST_PG"));
  for (std::string word; words >> word;)
    if (word.rfind("host=", 0) == 0) host = word.substr(5);
  std::ifstream file(host + "/server.log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of the server's log that hold `marker`, each with the two
// lines after it (where the server lists the parameters, after the rest of
// the statement's text).
std::vector<std::string> LoggedWith(const std::string& marker) {
  std::istringstream log(ServerLog());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  std::vector<std::string> found;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(marker) != std::string::npos)
      found.push_back(lines[i] + "\n" + (i + 1 < lines.size() ? lines[i + 1] : "") + "\n" +
                      (i + 2 < lines.size() ? lines[i + 2] : ""));
  return found;
}

// Statements with parameters (the fallback insert's kind of statement, and
// a read) run as the unnamed statement: the server sees no PREPARE, and
// logs the text with $1 and the parameter's value as text.
TEST_F(PostgresTest, StatementsWithParametersLeaveNoNamedStatement) {
  db_->Exec("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET log_statement = ''all''', current_database()); END$$");
  const std::string marker = "unnamed_" + std::to_string(getpid()) + "_" + std::to_string(std::rand() % 100000);
  Connection c("TEST");
  TQuery& insert = c.Sql("insert into Table1 (SEQNUM, CODE) values (:Data1 + 100, '" + marker + "')");
  insert.Prepare();
  insert.Params(0).SetAsInteger(1);
  insert.ExecSQL();
  EXPECT_EQ(insert.RowsAffected(), 1);
  TQuery& read = c.Sql("select SEQNUM, CODE from Table1 where SEQNUM = :key and CODE <> :other and CODE = '" +
                       marker + "'");
  read.Prepare();
  read.Params(0).SetAsInteger(101);
  read.Params(1).SetAsString("x");
  read.Open();
  EXPECT_EQ(AllRows(read), (std::vector<std::vector<std::string>>{{"101", marker}}));
  read.Close();
  // A refused statement with parameters raises the server's error and code.
  TQuery& refused = c.Sql("insert into Table1 (SEQNUM, CODE) values (:Data1, '" + marker + "')");
  refused.Prepare();
  refused.Params(0).SetAsInteger(101);
  try {
    refused.ExecSQL();
    ADD_FAILURE() << "a duplicate key was stored";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::UniqueViolation);
    EXPECT_EQ(e.Message(), db_->ErrorOf("insert into Table1 (SEQNUM, CODE) values (101, 'x')"));
  }

  const std::vector<std::string> logged = LoggedWith(marker);
  int inserts = 0;
  for (const std::string& entry : logged) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(entry.find("PREPARE"), std::string::npos);
    EXPECT_EQ(entry.find("qpsqlpstmt"), std::string::npos);
    if (entry.find("execute <unnamed>: insert into Table1 (SEQNUM, CODE) values ($1 + 100") != std::string::npos) {
      ++inserts;
      EXPECT_NE(entry.find("parameters: $1 = '1'"), std::string::npos);
    }
  }
  EXPECT_EQ(inserts, 1);
}

// A read with parameters gives each value as a read without them does,
// whose columns' types make it go through Qt's driver.
TEST_F(PostgresTest, AReadWithParametersGivesTheValuesOfAReadWithout) {
  const std::string columns =
      "select true as yes, false as no, 1.5::float8 as f8, 1e20::float8 as big, 0.1::float4 as f4, "
      "'NaN'::float8 as nan, '-Infinity'::float8 as minf, '\\x0102ff'::bytea as bytes, 12.50::numeric(10,2) as num, "
      "'2024-01-02'::date as day, 'infinity'::timestamp as ts, interval '1 day 2 hours' as span, null::int as nothing, "
      "42::int8 as i8, 7::int2 as i2, 26::oid as o, '{1,2}'::int[] as arr, 'text'::varchar as t";
  Connection plain("PLAIN"), withParams("PARAMS");
  plain.Sql(columns).Open();
  TQuery& q = withParams.Sql(columns + " where :one = 1");
  q.Prepare();
  q.Params(0).SetAsInteger(1);
  q.Open();
  ASSERT_EQ(q.FieldCount(), plain.query.FieldCount());
  for (int i = 0; i < q.FieldCount(); ++i) {
    SCOPED_TRACE(plain.query.Fields(i).FieldName());
    EXPECT_EQ(q.Fields(i).FieldName(), plain.query.Fields(i).FieldName());
    EXPECT_EQ(q.Fields(i).ClassName(), plain.query.Fields(i).ClassName());
    EXPECT_EQ(q.Fields(i).IsNull(), plain.query.Fields(i).IsNull());
    EXPECT_EQ(q.Fields(i).AsString(), plain.query.Fields(i).AsString());
  }
  // A statement with parameters that returns no rows cannot be opened.
  TQuery& update = withParams.Sql("update Table1 set CODE = CODE where SEQNUM = :key");
  update.Prepare();
  update.Params(0).SetAsInteger(1);
  EXPECT_THROW(update.Open(), EDatabaseError);
}


// Through a pooler of sessions and one of transactions (another server
// connection for each transaction), from two connections taking turns:
// Adds, Updates and Deletes with parameters, each stored exactly once, and
// reads with parameters that see them, with no named statement on the
// server.
class PoolerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PoolerTest, ChangesWithParametersAreStoredExactlyOnce) {
  auto db = TestDatabase::Create(Engine::PostgreSQL);
  if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
  if (!db->ThroughPooler(GetParam())) {
    const char* require = std::getenv("VORNIK_REQUIRE_PG");
    if (require && std::string(require) == "1") FAIL() << "VORNIK_REQUIRE_PG=1 but " << GetParam() << " is not set";
    GTEST_SKIP() << GetParam() << " is not set (scripts/pg-test-server.sh sets it when pgbouncer is installed)";
  }
  db->Exec("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET log_statement = ''all''', current_database()); END$$");
  db->Exec("delete from Table1");
  const std::string marker = "pooled_" + std::to_string(getpid()) + "_" + std::to_string(std::rand() % 100000);
  Connection a("A"), b("B");
  auto run = [&](Connection& c, const std::string& sql, std::vector<std::string> values, bool open) -> TQuery& {
    TQuery& q = c.Sql(sql);
    q.Prepare();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].find_first_not_of("0123456789") == std::string::npos)
        q.Params(static_cast<int>(i)).SetAsInteger(std::stoi(values[i]));
      else q.Params(static_cast<int>(i)).SetAsString(values[i]);
    }
    if (open) q.Open();
    else q.ExecSQL();
    return q;
  };
  constexpr int kRounds = 10;
  for (int i = 1; i <= kRounds; ++i) {
    Connection& c = i % 2 ? a : b;
    Connection& other = i % 2 ? b : a;
    // The fallback insert's form: the key is a parameter bound to 1.
    EXPECT_EQ(run(c, "insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (:Data1 + " + std::to_string(i - 1) +
                         ", '" + marker + "', :d)",
                  {"1", "added"}, false)
                  .RowsAffected(),
              1);
    EXPECT_EQ(run(other, "update Table1 set DESCRIPTION = :d where SEQNUM = :k and CODE = '" + marker + "'",
                  {"updated", std::to_string(i)}, false)
                  .RowsAffected(),
              1);
    TQuery& read = run(c, "select count(*) from Table1 where CODE = :c and DESCRIPTION = :d", {marker, "updated"}, true);
    EXPECT_EQ(read.Fields(0).AsString(), std::to_string(i));
    read.Close();
  }
  EXPECT_EQ(run(b, "delete from Table1 where SEQNUM > :k and CODE = '" + marker + "'", {"5"}, false).RowsAffected(),
            kRounds - 5);
  EXPECT_EQ(db->Rows("select count(*), count(distinct SEQNUM), min(SEQNUM), max(SEQNUM) from Table1 where "
                     "DESCRIPTION = 'updated'"),
            (std::vector<std::vector<std::string>>{{"5", "5", "1", "5"}}));
  for (const std::string& entry : LoggedWith(marker)) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(entry.find("qpsqlpstmt"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Poolers, PoolerTest,
                         ::testing::Values("VORNIK_TEST_PGBOUNCER_SESSION", "VORNIK_TEST_PGBOUNCER_TRANSACTION"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).find("SESSION") != std::string::npos ? "Session"
                                                                                                : "Transaction";
                         });


// The lock wait's bound behind a pooler of transactions: each change sets
// it for its own transaction, so that it holds there and stays on no
// server connection for the pooler's other clients; a bound of the
// database's (or the role's) own is kept.
class PooledSettingsTest : public ::testing::Test {
 protected:
  // A database behind the pooler of transactions, with `setting` made
  // before any connection to it.
  bool Make(const std::string& setting) {
    db_ = TestDatabase::Create(Engine::PostgreSQL);
    if (!db_) return false;
    if (!setting.empty())
      db_->Exec("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET " + setting + "', current_database()); END$$");
    if (db_->ThroughPooler("VORNIK_TEST_PGBOUNCER_TRANSACTION")) return true;
    const char* require = std::getenv("VORNIK_REQUIRE_PG");
    if (require && std::string(require) == "1") ADD_FAILURE() << "VORNIK_REQUIRE_PG=1 but no pgbouncer runs";
    return false;
  }
  static std::string Value(Connection& c, const std::string& select) {
    c.Sql(select).Open();
    const std::string v = c.query.Fields(0).AsString();
    c.query.Close();
    return v;
  }
  // How long an update waits for a row that another client holds, and
  // what it says then.
  static double WaitOf(Connection& c, std::string& message) {
    // Through the pooler too, which keeps its server connection for it
    // while its transaction lasts.
    Connection locker("LOCKER");
    locker.Sql("BEGIN").ExecSQL();
    locker.Sql("select * from Table1 where SEQNUM = 2 for update").ExecSQL();
    const auto start = std::chrono::steady_clock::now();
    try {
      c.Sql("update Table1 set CODE = 'WAITED' where SEQNUM = 2").ExecSQL();
      message = "ran";
    } catch (const EDatabaseError& e) {
      message = e.Message();
      EXPECT_EQ(e.Kind(), TDbErrorKind::Busy) << e.what();
    }
    locker.Sql("ROLLBACK").ExecSQL();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::unique_ptr<TestDatabase> db_;
};

TEST_F(PooledSettingsTest, EachChangeBoundsItsOwnWaitAndLeavesNothing) {
  if (!Make("")) GTEST_SKIP() << "PostgreSQL or pgbouncer is not there";
  Connection c("POOLED");
  std::string message;
  const double waited = WaitOf(c, message);
  EXPECT_GE(waited, 4.5);
  EXPECT_LT(waited, 9.0);
  EXPECT_EQ(message.rfind("The database is busy: another user holds a lock on the data.", 0), 0u) << message;
  // The change ran in a transaction of its own, which it ended: the next
  // change is stored.
  c.Sql("update Table1 set CODE = 'AFTER' where SEQNUM = 2").ExecSQL();
  EXPECT_EQ(c.query.RowsAffected(), 1);
  EXPECT_EQ(db_->Rows("select CODE from Table1 where SEQNUM = 2"), (std::vector<std::vector<std::string>>{{"AFTER"}}));
  // Nothing stays for the next client of the pooler's server connections.
  Connection other("OTHER");
  EXPECT_EQ(Value(other, "SHOW lock_timeout"), "0");
}

TEST_F(PooledSettingsTest, TheDatabasesOwnBoundIsKept) {
  if (!Make("lock_timeout = ''1500ms''")) GTEST_SKIP() << "PostgreSQL or pgbouncer is not there";
  Connection c("OWN");
  EXPECT_EQ(Value(c, "SHOW lock_timeout"), "1500ms");
  std::string message;
  const double waited = WaitOf(c, message);
  EXPECT_GE(waited, 1.2);
  EXPECT_LT(waited, 4.5);
}


// A pool with no free server connection: the start says so in libpq's own
// words (never "Unknown database error"), soon after the pooler gives up.
TEST(FullPoolTest, AFullPoolIsReportedInLibpqsWords) {
  auto db = TestDatabase::Create(Engine::PostgreSQL);
  if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
  if (!db->ThroughPooler("VORNIK_TEST_PGBOUNCER_FULL")) {
    const char* require = std::getenv("VORNIK_REQUIRE_PG");
    if (require && std::string(require) == "1") FAIL() << "VORNIK_REQUIRE_PG=1 but no pgbouncer runs";
    GTEST_SKIP() << "VORNIK_TEST_PGBOUNCER_FULL is not set";
  }
  // The pool's one server connection, held by a transaction.
  Connection holder("HOLDER");
  holder.Sql("BEGIN").ExecSQL();
  holder.Sql("select count(*) from Table1").ExecSQL();
  const auto start = std::chrono::steady_clock::now();
  Connection waiting("WAITING");
  try {
    waiting.Sql("select count(*) from Table1").Open();
    ADD_FAILURE() << "a full pool gave a connection";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("cannot connect to the PostgreSQL server: "), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("query_wait_timeout"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find("Unknown database error"), std::string::npos) << e.Message();
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
  holder.Sql("ROLLBACK").ExecSQL();
}


// A full pool that keeps a waiting client for pgbouncer's default two
// minutes: the start ends within the alias's connect timeout, saying that
// no answer came, and a connection is had again once the pool has room.
TEST(FullPoolTest, AStartEndsWithinTheConnectTimeoutWhateverThePoolerWaits) {
  auto db = TestDatabase::Create(Engine::PostgreSQL);
  if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
  if (!db->ThroughPooler("VORNIK_TEST_PGBOUNCER_STALLED")) {
    const char* require = std::getenv("VORNIK_REQUIRE_PG");
    if (require && std::string(require) == "1") FAIL() << "VORNIK_REQUIRE_PG=1 but no pgbouncer runs";
    GTEST_SKIP() << "VORNIK_TEST_PGBOUNCER_STALLED is not set";
  }
  db->SetAliasOptions("connect_timeout=2");
  auto holder = std::make_unique<Connection>("HOLDER");
  holder->Sql("select count(*) from Table1").Open();
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto start = std::chrono::steady_clock::now();
    try {
      Connection waiting("WAITING");
      waiting.Sql("select count(*) from Table1").Open();
      ADD_FAILURE() << "a full pool gave a connection";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message().rfind("Database alias 'TEST_DB': cannot connect to the PostgreSQL server: the server, "
                                  "or a pooler in front of it, did not answer within 2 seconds", 0),
                0u)
          << e.Message();
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 1.5);
    EXPECT_LT(waited, 5.0);
  }
  holder.reset();
  Connection after("AFTER");
  after.Sql("select count(*) from Table1").Open();
  EXPECT_EQ(after.query.Fields(0).AsString(), "6");
}

// A word ("host", "port", "user") of a libpq connection text.
std::string Word(const char* server, const std::string& key) {
  std::istringstream words(server);
  for (std::string w; words >> w;)
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  return std::string();
}

// Waits until the standby that `standby` names has replayed the test's
// database with the sample rows; false after 15 s.
bool Replayed(const char* standby, const std::string& database) {
  const std::string conninfo = "host=" + Word(standby, "host") + " port=" + Word(standby, "port") +
                               " user=" + Word(standby, "user") + " dbname=" + database;
  for (int i = 0; i < 300; ++i) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    bool replayed = false;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, "select count(*) from Table1");
      replayed = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "6";
      PQclear(r);
    }
    PQfinish(c);
    if (replayed) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A streaming standby of the shared server (pg-test-server.sh makes it): an
// alias that reaches only the standby lists the rows and says, naming
// itself, that nothing can be changed there; one that lists the standby
// first and the primary after it, with target_session_attrs=read-write,
// writes on the primary.
TEST(StandbyTest, AStandbyTakesNoChangesAndAListFindsThePrimary) {
  auto db = TestDatabase::Create(Engine::PostgreSQL);
  if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
  const char* standby = std::getenv("VORNIK_TEST_PG_STANDBY");
  if (!standby || !*standby) {
    const char* require = std::getenv("VORNIK_REQUIRE_PG");
    if (require && std::string(require) == "1") FAIL() << "VORNIK_REQUIRE_PG=1 but VORNIK_TEST_PG_STANDBY is not set";
    GTEST_SKIP() << "VORNIK_TEST_PG_STANDBY is not set";
  }
  const char* primary = std::getenv("VORNIK_TEST_PG");
  Connection admin("ADMIN");
  admin.Sql("SELECT current_database()").Open();
  const std::string database = admin.query.Fields(0).AsString();
  admin.query.Close();
  ASSERT_TRUE(Replayed(standby, database)) << "the standby did not replay the test's database";
  std::ofstream(db->AliasFile(), std::ios::app)
      << "[STANDBY]\ndriver = postgresql\ndatabase = " << database << "\nhost = \"" << Word(standby, "host")
      << "\"\nport = " << Word(standby, "port") << "\nuser = " << Word(standby, "user") << "\n"
      << "[BOTH]\ndriver = postgresql\ndatabase = " << database << "\nhost = \"" << Word(standby, "host") << ","
      << Word(primary, "host") << "\"\nport = " << Word(standby, "port") << "," << Word(primary, "port")
      << "\nuser = " << Word(standby, "user") << "\noptions = target_session_attrs=read-write\n";

  Connection s("ON-STANDBY", "STANDBY");
  s.Sql("select count(*) from Table1").Open();
  EXPECT_EQ(s.query.Fields(0).AsString(), "6");
  s.query.Close();
  try {
    s.Sql("insert into Table1 values (90, 'STB', 'Standby')").ExecSQL();
    ADD_FAILURE() << "the standby took a change";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Message().rfind("Database alias 'STANDBY': the server is a read-only standby", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("target_session_attrs=read-write"), std::string::npos) << e.Message();
  }
  Connection both("ON-PRIMARY", "BOTH");
  both.Sql("insert into Table1 values (90, 'PRI', 'Primary')").ExecSQL();
  EXPECT_EQ(both.query.RowsAffected(), 1);
  EXPECT_EQ(db->Rows("select CODE from Table1 where SEQNUM = 90"), (std::vector<std::vector<std::string>>{{"PRI"}}));
}


// A failover: the alias names a standby, which the test promotes. Before
// the promotion an Add says that the server takes no changes; after it,
// the same window's connection stores the row, exactly once, as soon as
// the server takes changes.
TEST(PromotionTest, WritesWorkOnceTheStandbyIsPromoted) {
  const char* promotable = std::getenv("VORNIK_TEST_PG_PROMOTABLE");
  const char* ctl = std::getenv("VORNIK_TEST_PG_PROMOTE_CTL");
  auto db = TestDatabase::Create(Engine::PostgreSQL);
  if (!db) GTEST_SKIP() << vornik_test::kNoPostgres;
  if (!promotable || !*promotable || !ctl || !*ctl) {
    const char* require = std::getenv("VORNIK_REQUIRE_PG");
    if (require && std::string(require) == "1") FAIL() << "VORNIK_REQUIRE_PG=1 but VORNIK_TEST_PG_PROMOTABLE is not set";
    GTEST_SKIP() << "VORNIK_TEST_PG_PROMOTABLE is not set";
  }
  // One test at a time promotes the standby, in any test program.
  const int lock = open(ctl, O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(lock >= 0 && flock(lock, LOCK_EX) == 0);
  ASSERT_EQ(std::system((std::string("'") + ctl + "' reset").c_str()), 0);
  Connection admin("ADMIN");
  admin.Sql("SELECT current_database()").Open();
  const std::string database = admin.query.Fields(0).AsString();
  admin.query.Close();
  ASSERT_TRUE(Replayed(promotable, database));
  std::ofstream(db->AliasFile(), std::ios::app)
      << "[FAILOVER]\ndriver = postgresql\ndatabase = " << database << "\nhost = \"" << Word(promotable, "host")
      << "\"\nport = " << Word(promotable, "port") << "\nuser = " << Word(promotable, "user") << "\n";
  Connection window("WINDOW", "FAILOVER");
  auto add = [&](int key) {
    window.Sql("insert into Table1 values (" + std::to_string(key) + ", 'FO', 'Failover')").ExecSQL();
  };
  try {
    add(91);
    ADD_FAILURE() << "the standby took a change before its promotion";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Message().rfind("Database alias 'FAILOVER': the server is a read-only standby", 0), 0u)
        << e.Message();
  }
  ASSERT_EQ(std::system((std::string("'") + ctl + "' promote").c_str()), 0);
  const auto promoted = std::chrono::steady_clock::now();
  bool stored = false;
  std::string last;
  while (!stored && std::chrono::steady_clock::now() - promoted < std::chrono::seconds(30)) {
    try {
      add(91);
      stored = true;
    } catch (const EDatabaseError& e) {
      last = e.Message();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_TRUE(stored) << last;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - promoted).count();
  ::testing::Test::RecordProperty("writes_after_promotion_ms", static_cast<int>(seconds * 1000));
  window.Sql("select count(*) from Table1 where SEQNUM = 91").Open();
  EXPECT_EQ(window.query.Fields(0).AsString(), "1");
  window.query.Close();
  close(lock);
}

}  // namespace
}  // namespace db_test
