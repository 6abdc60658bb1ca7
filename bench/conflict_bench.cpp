// The check before an UPDATE or a DELETE on 1,000,000 rows: a write
// transaction with the locked read of one row by its key and the compare
// with the row as it was shown, beside a plain read of that row. SQLite in
// a temporary folder; PostgreSQL too when VORNIK_TEST_PG names a server
// (a scratch table of its own, dropped at the end).
//
// Output: "name: value unit" lines, then "goal name: measured, target,
// met|missed" lines. Each time is the median over many keys.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace {

using bench::Clock;
using bench::Die;
using bench::Goal;
using bench::Median;
using bench::MsSince;

constexpr int kRows = 1000000;
constexpr int kReads = 400;

void Exec(TQuery& q, const std::string& sql) {
  q.SQL().Clear();
  q.SQL().Add(sql);
  q.ExecSQL();
}

struct Figures {
  double plain;
  double checked;
};

Figures Measure(const std::string& databaseName, bool sqlite) {
  TQuery q(nullptr);
  q.SetDatabaseName(databaseName);
  Exec(q, "DROP TABLE IF EXISTS ConflictBench");
  Exec(q, "CREATE TABLE ConflictBench (SEQNUM INT PRIMARY KEY, CODE VARCHAR(20), DESCRIPTION VARCHAR(50))");
  if (sqlite) {
    Exec(q, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
                ") INSERT INTO ConflictBench SELECT i, 'C' || i, 'Description ' || i FROM n");
  } else {
    Exec(q, "INSERT INTO ConflictBench SELECT i, 'C' || i, 'Description ' || i FROM generate_series(1, " +
                std::to_string(kRows) + ") i");
    Exec(q, "ANALYZE ConflictBench");
  }
  std::minstd_rand random(7);
  std::uniform_int_distribution<int> key(1, kRows);
  auto select = [](int k) {
    return "SELECT SEQNUM, CODE, DESCRIPTION FROM ConflictBench WHERE SEQNUM = " + std::to_string(k);
  };
  std::vector<double> plain, checked;
  for (int i = 0; i < kReads; ++i) {
    const int k = key(random);
    Clock::time_point start = Clock::now();
    const auto shown = q.ReadRow(select(k));
    plain.push_back(MsSince(start));
    if (!shown) Die("no row " + std::to_string(k));
    start = Clock::now();
    q.BeginWrite();
    const auto now = q.ReadRow(select(k), TQuery::RowLock::ForUpdate);
    const bool same = now && *now == *shown;
    q.EndWrite(true);
    checked.push_back(MsSince(start));
    if (!same) Die("the row changed");
  }
  Exec(q, "DROP TABLE ConflictBench");
  return {Median(plain), Median(checked)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vornik_test::TempFolder folder = bench::TemporaryHome("vornik-conflict-bench");
  const std::string file = (folder.Path() / "bench.sqlite").string();
  std::ofstream(file).flush();  // an empty file is an empty database
  std::ofstream aliases(folder.Path() / "aliases.ini");
  aliases << "[BENCH_DB]\ndriver = sqlite\ndatabase = \"" << file << "\"\n";
  const char* pg = std::getenv("VORNIK_TEST_PG");
  if (pg && *pg) aliases << bench::PgAliasSection("BENCH_PG", pg);
  aliases.close();
  setenv("VORNIK_ALIASES", (folder.Path() / "aliases.ini").c_str(), 1);

  auto run = [](const char* alias, const char* name, bool sqlite) {
    TDatabase database(nullptr);
    database.SetAliasName(alias);
    database.SetDatabaseName(name);
    database.SetLoginPrompt(false);
    return Measure(name, sqlite);
  };
  const Figures s = run("BENCH_DB", "BENCH", true);
  std::printf("keyed_read_sqlite: %.3f ms\n", s.plain);
  std::printf("conflict_check_sqlite: %.3f ms\n", s.checked);
  Figures p{0, 0};
  if (pg && *pg) {
    p = run("BENCH_PG", "BENCHPG", false);
    std::printf("keyed_read_postgresql: %.3f ms\n", p.plain);
    std::printf("conflict_check_postgresql: %.3f ms\n", p.checked);
  }
  Goal("conflict_check_sqlite", s.checked, "ms", "2 ms", s.checked <= 2.0);
  if (pg && *pg) Goal("conflict_check_postgresql", p.checked, "ms", "2 ms", p.checked <= 2.0);
  return 0;
}
