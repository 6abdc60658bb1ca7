// The list query on 1,000,000 rows: TQuery against a plain forward-only Qt
// query (the floor), the move to the last row, and the memory that the open
// query holds, beside the memory of Qt's own result cache (a scrollable
// QSqlQuery), which the row store stands in for. SQLite in a temporary folder; nothing of the user's is read
// or written.
//
// Output: "name: value unit" lines, then "goal name: measured, target,
// met|missed" lines. Each time is the median of a few runs in this process.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/Testing.h"
#include "platform/db/Alias.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::Die;
using bench::Goal;
using bench::Median;
using bench::MsSince;

constexpr int kRows = 1000000;
constexpr int kRuns = 3;
const char* const kList = "select * from Table1 order by Description";

void Exec(QSqlQuery& q, const QString& sql) {
  if (!q.exec(sql)) Die(sql.toStdString() + ": " + q.lastError().text().toStdString());
}

// Table1 from the shipped script, then 1M rows in one transaction: keys in
// order, descriptions of 10 to 50 random letters, so that the list order
// is unrelated to the key order.
void MakeDatabase(const std::string& file, const std::string& script) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
    db.setDatabaseName(QString::fromStdString(file));
    if (!db.open()) Die("cannot create " + file);
    QSqlQuery q(db);
    for (const std::string& statement : SplitSqlScript(script, "sqlite")) Exec(q, QString::fromStdString(statement));
    Exec(q, QStringLiteral("delete from Table1"));
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (?, ?, ?)"));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> letter(0, 25), length(10, 50), codeLength(4, 20);
    for (int i = 1; i <= kRows; ++i) {
      QString code, description;
      for (int n = codeLength(random); n > 0; --n) code += QChar('A' + letter(random));
      description += QChar('A' + letter(random));
      for (int n = length(random) - 1; n > 0; --n) description += QChar('a' + letter(random));
      insert.addBindValue(i);
      insert.addBindValue(code);
      insert.addBindValue(description);
      if (!insert.exec()) Die("insert: " + insert.lastError().text().toStdString());
    }
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
}

// The floor: the same walk with a plain forward-only Qt query, reading the
// three values as text.
double FloorWalk(const std::string& file, std::size_t& checksum) {
  double ms = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-floor"));
    db.setDatabaseName(QString::fromStdString(file));
    if (!db.open()) Die("cannot open " + file);
    const auto start = Clock::now();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Exec(q, QString::fromLatin1(kList));
    std::size_t n = 0;
    while (q.next()) {
      n += static_cast<std::size_t>(q.value(0).toString().size() + q.value(1).toString().size() +
                                    q.value(2).toString().size());
    }
    q.finish();
    ms = MsSince(start);
    checksum = n;
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-floor"));
  return ms;
}

struct ListQuery {
  ListQuery() : database(nullptr), query(nullptr) {
    database.SetAliasName("BENCH_DB");
    database.SetDatabaseName("BENCH");
    database.SetLoginPrompt(false);
    database.Open();
    query.SetName("FillListBox");
    query.SetDatabaseName("BENCH");
    query.SQL().Add(kList);
  }
  TDatabase database;
  TQuery query;
};

// Open and walk through TQuery, reading all three fields as text on every
// row as the windows do.
double ComponentWalk(ListQuery& l, std::size_t& checksum, double& openMs) {
  TQuery& q = l.query;
  q.Close();
  const auto start = Clock::now();
  q.Open();
  openMs = MsSince(start);
  std::size_t n = 0;
  for (q.First(); !q.Eof(); q.Next())
    n += q.Fields(0).AsString().size() + q.Fields(1).AsString().size() + q.Fields(2).AsString().size();
  const double ms = MsSince(start);
  checksum = n;
  return ms;
}

// Qt's own way of keeping a result: a scrollable QSqlQuery, moved to its
// last row, holds every row in its cache of QVariants. The growth of the
// resident set while it is open, and the time to fill it.
double QtCachedResultMb(const std::string& file, double& ms) {
  double mb = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-cache"));
    db.setDatabaseName(QString::fromStdString(file));
    if (!db.open()) Die("cannot open " + file);
    const double before = bench::StatusKb("VmRSS:") / 1024.0;
    const auto start = Clock::now();
    QSqlQuery q(db);
    Exec(q, QString::fromLatin1(kList));
    if (!q.last() || q.at() != kRows - 1) Die("the cached query did not reach its last row");
    ms = MsSince(start);
    mb = bench::StatusKb("VmRSS:") / 1024.0 - before;
    q.finish();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-cache"));
  return mb;
}

bool HasDescriptionIndex(const std::string& file) {
  bool found = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-idx"));
    db.setDatabaseName(QString::fromStdString(file));
    db.open();
    QSqlQuery q(db);
    Exec(q, QStringLiteral("select sql from sqlite_master where type = 'index' and tbl_name = 'Table1'"));
    while (q.next())
      if (q.value(0).toString().contains(QStringLiteral("Table1ByDescription"), Qt::CaseInsensitive)) found = true;
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-idx"));
  return found;
}

void SetIndex(const std::string& file, bool on) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-idx2"));
    db.setDatabaseName(QString::fromStdString(file));
    db.open();
    QSqlQuery q(db);
    Exec(q, on ? QStringLiteral("create index if not exists Table1ByDescription on Table1 (DESCRIPTION, SEQNUM, CODE)")
               : QStringLiteral("drop index if exists Table1ByDescription"));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-idx2"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  const vornik_test::TempFolder home = bench::TemporaryHome("vornik-bench");
  const fs::path& folder = home.Path();
  const std::string file = (folder / "bench.sqlite").string();
  std::ofstream(folder / "aliases.ini") << "[BENCH_DB]\ndriver = sqlite\ndatabase = \"" << file << "\"\n";
  setenv("VORNIK_ALIASES", (folder / "aliases.ini").c_str(), 1);

  const fs::path source = fs::path(__FILE__).parent_path().parent_path();
  std::string script;
  try {
    script = vornik_test::ReadFile(source / "app" / "sample_db.sql");
  } catch (const std::exception& e) {
    Die(e.what());
  }
  const auto fillStart = Clock::now();
  MakeDatabase(file, script);
  std::printf("rows: %d rows\n", kRows);
  std::printf("fill (one transaction): %.0f ms\n", MsSince(fillStart));
  const bool schemaIndex = HasDescriptionIndex(file);
  std::printf("schema has the covering index on DESCRIPTION: %s\n", schemaIndex ? "yes" : "no");

  double memoryRss = 0, memoryStore = 0;
  std::vector<double> walks, opens, moves;
  std::size_t componentSum = 0;
  {
    ListQuery l;
    // Memory first, while the process has not yet grown for other runs.
    const double before = bench::StatusKb("VmRSS:") / 1024.0;
    l.query.Open();
    memoryRss = bench::StatusKb("VmRSS:") / 1024.0 - before;
    memoryStore = static_cast<double>(Testing::RowStoreBytes(l.query)) / (1024.0 * 1024.0);
    if (l.query.RecordCount() != kRows) Die("the query saw " + std::to_string(l.query.RecordCount()) + " rows");

    for (int run = 0; run < kRuns; ++run) {
      double openMs = 0;
      walks.push_back(ComponentWalk(l, componentSum, openMs));
      opens.push_back(openMs);
    }

    // First + MoveBy(999999), many times, so that the clock resolves it.
    for (int run = 0; run < kRuns; ++run) {
      constexpr int kMoves = 10000;
      const auto start = Clock::now();
      for (int i = 0; i < kMoves; ++i) {
        l.query.First();
        if (l.query.MoveBy(kRows - 1) != kRows - 1) Die("MoveBy did not reach the last row");
      }
      moves.push_back(MsSince(start) / kMoves);
    }
    if (!l.query.Eof() && l.query.RecNo() != kRows - 1) Die("not on the last row");
  }

  double qtCacheMs = 0;
  const double qtCacheMb = QtCachedResultMb(file, qtCacheMs);

  std::vector<double> floors;
  std::size_t floorSum = 0;
  for (int run = 0; run < kRuns; ++run) floors.push_back(FloorWalk(file, floorSum));

  // The index question: the floor with and without an index on DESCRIPTION.
  SetIndex(file, !schemaIndex);
  std::vector<double> otherFloors;
  std::size_t otherSum = 0;
  for (int run = 0; run < kRuns; ++run) otherFloors.push_back(FloorWalk(file, otherSum));
  SetIndex(file, schemaIndex);

  const double walk = Median(walks), floor = Median(floors), move = Median(moves);
  const double withIndex = schemaIndex ? floor : Median(otherFloors);
  const double withoutIndex = schemaIndex ? Median(otherFloors) : floor;

  std::printf("floor walk (forward-only QSqlQuery, three values as text): %.1f ms\n", floor);
  std::printf("TQuery open and walk (three fields AsString per row): %.1f ms\n", walk);
  std::printf("TQuery open alone (rows copied into the row store): %.1f ms\n", Median(opens));
  std::printf("TQuery walk / floor: %.2f x\n", walk / floor);
  std::printf("First + MoveBy(999999): %.6f ms\n", move);
  std::printf("open query memory, growth of the resident set: %.1f MB\n", memoryRss);
  std::printf("open query memory, bytes of its row store: %.1f MB\n", memoryStore);
  std::printf("Qt's own result cache (scrollable QSqlQuery to its last row), growth of the resident set: %.1f MB\n",
              qtCacheMb);
  std::printf("Qt's own result cache, time to fill: %.1f ms\n", qtCacheMs);
  std::printf("floor without the covering index: %.1f ms\n", withoutIndex);
  std::printf("floor with the covering index: %.1f ms\n", withIndex);
  std::printf("checksums (text length read): TQuery %zu, floor %zu\n", componentSum, floorSum);

  char target[64];
  std::snprintf(target, sizeof target, "<= 1.3 x floor (%.1f ms)", floor);
  Goal("walk", walk, "ms", target, walk <= 1.3 * floor);
  Goal("move", move, "ms", "< 1 ms", move < 1.0);
  const double memory = std::max(memoryRss, memoryStore);
  Goal("memory", memory, "MB", "< 150 MB", memory < 150.0);
  return 0;
}
