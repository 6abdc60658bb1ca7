#pragma once
// What the benchmarks of the sample windows share (they link the engines'
// own clients and Qt Widgets): Table1 of the shipped script with any
// number of rows, made through the sqlite3 C API or libpq, the connection
// to the throwaway PostgreSQL server, another user of the table, and the
// sample windows' list views.
#include <QApplication>
#include <QListView>
#include <QWidget>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "Paramsql.h"
#include "SampleDatabase.h"
#include "bench/BenchSupport.h"

namespace bench {

// The rows of Table1: keys in order, random codes (4 to 20 characters)
// and descriptions (10 to 50), the same rows for the same seed.
class RowSource {
 public:
  explicit RowSource(unsigned seed) : rng_(seed) {}
  void Next(std::string& code, std::string& description) {
    Text(4, 20, code);
    Text(10, 50, description);
  }
  std::mt19937& rng() { return rng_; }

 private:
  void Text(int minLength, int maxLength, std::string& s) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
    s.resize(static_cast<std::size_t>(minLength + static_cast<int>(rng_() % (maxLength - minLength + 1))));
    for (char& c : s) c = alphabet[rng_() % (sizeof alphabet - 1)];
  }
  std::mt19937 rng_;
};

inline void SqliteExec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) Die(sql + ": " + (error ? error : ""));
}

// A new file `file` with the shipped script's schema (its indexes and log
// triggers too) and `rows` rows of RowSource(seed), analysed.
inline void MakeSqliteSampleDatabase(const std::string& file, int rows, unsigned seed) {
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) Die("cannot create " + file);
  for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript, "sqlite")) SqliteExec(db, statement);
  SqliteExec(db, "BEGIN");
  SqliteExec(db, "DELETE FROM Table1");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (?, ?, ?)", -1, &insert, nullptr);
  RowSource source(seed);
  std::string code, description;
  for (int i = 1; i <= rows; ++i) {
    source.Next(code, description);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, description.data(), static_cast<int>(description.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) Die("insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  SqliteExec(db, "COMMIT");
  SqliteExec(db, "ANALYZE");
  sqlite3_close(db);
}

// The connection text of the database `dbname` on the throwaway server
// (VORNIK_TEST_PG with its dbname replaced).
inline std::string PgConnInfo(const std::string& dbname) {
  const char* server = std::getenv("VORNIK_TEST_PG");
  std::string info = server ? server : "";
  const std::size_t at = info.find("dbname=");
  if (at != std::string::npos) info.erase(at, info.find(' ', at) == std::string::npos ? std::string::npos
                                                                                     : info.find(' ', at) - at + 1);
  return info + " dbname=" + dbname;
}

// A connection by `info`, its notices dropped; ends the program when
// there is none.
inline PGconn* PgConnectTo(const std::string& info) {
  PGconn* c = PQconnectdb(info.c_str());
  if (PQstatus(c) != CONNECTION_OK) Die(std::string("PostgreSQL: ") + PQerrorMessage(c));
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  return c;
}

// A connection to `dbname` on the throwaway server.
inline PGconn* PgConnect(const std::string& dbname) { return PgConnectTo(PgConnInfo(dbname)); }

// The same on another server: `server` its host, port and user as
// connection settings.
inline PGconn* PgConnect(const std::string& dbname, const std::string& server) {
  return PgConnectTo(server + " dbname=" + dbname);
}

inline void PgExec(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  const auto s = PQresultStatus(r);
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) Die(sql + ": " + PQerrorMessage(c));
  PQclear(r);
}

// The database that the server's words name, from which others are made
// and dropped.
inline std::string PgAdminDatabase() { return PgValue("dbname").empty() ? "postgres" : PgValue("dbname"); }

// A new database `name` on the server ("C" collation), with the shipped
// script's schema and `rows` rows of RowSource(seed) (COPY). The load is
// not a change that anybody watches: Table1's triggers are off while it
// runs, so that the change log does not take a row for each loaded row
// (nor, in the one long statement, trim itself over and over: its row
// trigger scans the whole log about every thousandth row: 100,000,
// 200,000 and 400,000 rows in one statement took 2.0, 6.4 and 19.8 s, and
// 3,000,000 had not been loaded after nine minutes). The caller flushes
// and vacuums it as its measuring needs.
inline void MakePgSampleDatabase(const std::string& name, int rows, unsigned seed) {
  PGconn* admin = PgConnect(PgAdminDatabase());
  PgExec(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  PgExec(admin, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
  PQfinish(admin);
  PGconn* c = PgConnect(name);
  for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript, "postgresql")) PgExec(c, statement);
  PgExec(c, "DELETE FROM Table1");
  PgExec(c, "ALTER TABLE Table1 DISABLE TRIGGER USER");
  PGresult* r = PQexec(c, "COPY Table1 (SEQNUM, CODE, DESCRIPTION) FROM STDIN");
  if (PQresultStatus(r) != PGRES_COPY_IN) Die("COPY failed");
  PQclear(r);
  RowSource source(seed);
  std::string code, description, line;
  for (int i = 1; i <= rows; ++i) {
    source.Next(code, description);
    line = std::to_string(i) + "\t" + code + "\t" + description + "\n";
    PQputCopyData(c, line.data(), static_cast<int>(line.size()));
  }
  PQputCopyEnd(c, nullptr);
  r = PQgetResult(c);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) Die(std::string("COPY: ") + PQerrorMessage(c));
  PQclear(r);
  while ((r = PQgetResult(c))) PQclear(r);
  PgExec(c, "ALTER TABLE Table1 ENABLE TRIGGER USER");
  PQfinish(c);
}

inline void DropPgDatabase(const std::string& name) {
  PGconn* admin = PgConnect(PgAdminDatabase());
  PgExec(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  PQfinish(admin);
}

// Another user of the bench's table: a connection of its own through the
// engine's own client, to the file VORNIK_BENCH_DB ("SQLite") or the
// database VORNIK_BENCH_PGDB on the server ("PostgreSQL").
class TableUser {
 public:
  explicit TableUser(const std::string& engine) {
    if (engine == "SQLite") {
      if (sqlite3_open(std::getenv("VORNIK_BENCH_DB"), &sqlite_) != SQLITE_OK) Die("cannot open the table");
      sqlite3_busy_timeout(sqlite_, 5000);
      SqliteExec(sqlite_, "PRAGMA foreign_keys = ON");  // as the program's connections have it
    } else {
      pg_ = PgConnect(std::getenv("VORNIK_BENCH_PGDB"));
    }
  }
  ~TableUser() {
    if (sqlite_) sqlite3_close(sqlite_);
    if (pg_) PQfinish(pg_);
  }
  TableUser(const TableUser&) = delete;
  TableUser& operator=(const TableUser&) = delete;
  void Exec(const std::string& sql) {
    if (sqlite_) SqliteExec(sqlite_, sql);
    else PgExec(pg_, sql);
  }

 protected:
  sqlite3* sqlite_ = nullptr;
  PGconn* pg_ = nullptr;
};

// The list box's view of the window with the caption `caption`; null when
// no such window is open.
inline QListView* ListViewOf(const QString& caption) {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* view = qobject_cast<QListView*>(w))
      if (view->window()->windowTitle() == caption) return view;
  return nullptr;
}

}  // namespace bench
