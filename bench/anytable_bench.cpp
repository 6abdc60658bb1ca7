// A generated record editor (vornikp --new-form, then --form) on a table of
// a million rows of six column kinds (SQLite, offscreen): opening it until
// its list shows the first row, an Add until the list is rebuilt, a click
// on the last item until its row is in the boxes; beside them the floor, a
// plain forward-only Qt walk of the list query. And the check of a form's
// descriptors against the table's schema on a fresh connection, for the
// generated editor and for the sample control-text window. Each case runs
// in a child process of its own (this program with "--case <name>").
// With VORNIK_TEST_PG (scripts/pg-test-server.sh sets it) the check is
// measured on PostgreSQL too.
//
// Output, one line per figure ("name: value unit") and one per goal
// ("goal name: measured, target, met|missed").
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FormGenerator.h"
#include "Paramsql.h"
#include "SampleDatabase.h"
#include "TableEditor.h"
#include "VornikpMain.h"
#include "bench/BenchSupport.h"
#include "platform/Testing.h"
#include "platform/Platform.h"

namespace {

constexpr int kRows = 1000000;
const char* const kTable = "Parts";

using bench::Clock;
using bench::MsSince;

// Runs one statement through the database components.
void Exec(const std::string& alias, const std::string& sql) {
  TDatabase db(nullptr);
  db.SetAliasName(alias);
  db.SetDatabaseName("anytable-bench-setup");
  db.SetLoginPrompt(false);
  TQuery q(nullptr);
  q.SetDatabaseName(db.DatabaseName());
  q.SQL().Add(sql);
  q.ExecSQL();
}

// The sample table, and Parts: a million rows made inside SQLite, the same
// on every run, their names in an order unlike their keys, every tenth
// quantity NULL.
void MakeTables() {
  for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript)) Exec("TEST_DB", statement);
  Exec("TEST_DB",
       "CREATE TABLE Parts (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, qty INT, "
       "price NUMERIC(8,2), due DATE, note VARCHAR(60))");
  Exec("TEST_DB",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
           ") INSERT INTO Parts SELECT i, printf('%08x part', (i * 2654435761) % 4294967296), "
           "CASE WHEN i % 10 = 0 THEN NULL ELSE i % 1000 END, (i % 100000) / 100.0, "
           "date('2020-01-01', '+' || (i % 2000) || ' days'), 'note of part ' || i FROM n");
}

// Lets the toolkit run until the list has `items` items and the events
// that the change caused (its paint among them) are handled.
bool Until(TListBox& list, int items) {
  const auto start = Clock::now();
  while (list.Items().Count() != items && MsSince(start) < 60000) Testing::ProcessEvents();
  Testing::ProcessEvents();
  return list.Items().Count() == items;
}

// The check of a form's descriptors on a fresh connection (no schema read
// yet): the median of a few.
double CheckMs(TDynSQLClass& form, TDatabase& database) {
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    database.Close();
    database.Open();
    const auto t = Clock::now();
    form.CheckDescriptors();
    times.push_back(MsSince(t));
  }
  return bench::Median(times);
}

int RunEditorCase(int argc, char** argv, const std::string& designFile) {
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;  // a box would stop the clock; none is expected

  const auto start = Clock::now();
  VornikpCreateEditor(designFile);
  TableEditor->Show();
  const bool opened = Until(*TableEditor->ListBox1, kRows);
  const double openMs = MsSince(start);
  TTableEditor& e = *TableEditor;
  auto box = [&](int n) -> TEdit& { return *dynamic_cast<TEdit*>(e.FindComponent("Edit" + std::to_string(n))); };
  const bool firstRow = e.ListBox1->ItemIndex() == 0 && box(2).Text() == e.ListBox1->Items().Strings(0);

  Testing::Activate(e);
  Testing::Click(*e.NewCancel);
  Testing::TypeText(box(2), "0000 bench part");
  Testing::TypeText(box(3), "12");
  Testing::ProcessEvents();
  auto t = Clock::now();
  Testing::Click(*e.AddUpdate);
  const bool added = Until(*e.ListBox1, kRows + 1);
  const double addMs = MsSince(t);
  Testing::Click(*e.NewCancel);
  Until(*e.ListBox1, kRows + 1);

  const int last = e.ListBox1->Items().Count() - 1;
  Testing::ClickItem(*e.ListBox1, last - 1);
  double clickMax = 0;
  bool clicks = true;
  for (int i = 0; i < 5; ++i) {
    const int target = i % 2 == 0 ? last : last - 1;
    t = Clock::now();
    Testing::ClickItem(*e.ListBox1, target);
    clickMax = std::max(clickMax, MsSince(t));
    clicks = clicks && box(2).Text() == e.ListBox1->Items().Strings(target) && !box(1).Text().empty();
    Testing::ProcessEvents();
  }

  const double checkMs = CheckMs(e, *dynamic_cast<TDatabase*>(e.FindComponent("Database1")));
  std::printf("open_ms=%.3f\nadd_ms=%.3f\nclick_max_ms=%.3f\ncheck_ms=%.3f\n", openMs, addMs, clickMax, checkMs);
  std::printf("ok=%d\nboxes=%zu\n", opened && firstRow && added && clicks ? 1 : 0, boxes.boxes.size());
  delete TableEditor;
  TableEditor = nullptr;
  return 0;
}

// The sample control-text window: its check on a fresh connection.
int RunSampleCheckCase(int argc, char** argv) {
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;
  Application->CreateForm(Form2);
  std::printf("check_ms=%.3f\nboxes=%zu\n", CheckMs(*Form2, *Form2->Database1), boxes.boxes.size());
  delete Form2;
  Form2 = nullptr;
  return 0;
}

// The floor: the list query walked forward only with plain Qt, every
// column read as the editor's boxes need it. The best of three walks.
int RunFloorCase(int argc, char** argv, const std::string& file, const std::string& listQuery) {
  QCoreApplication core(argc, argv);
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "anytable-floor");
  db.setDatabaseName(QString::fromStdString(file));
  if (!db.open()) return 3;
  double best = 0;
  std::size_t rows = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<QString> names;
    names.reserve(kRows + 1);
    const auto t = Clock::now();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QString::fromStdString(listQuery))) return 4;
    while (q.next()) {
      for (int c = 0; c < 6; ++c)
        if (c != 1) (void)q.value(c);
      names.push_back(q.value(1).toString());
    }
    const double ms = MsSince(t);
    best = round == 0 ? ms : std::min(best, ms);
    rows = names.size();
  }
  std::printf("walk_ms=%.3f\nrows=%zu\n", best, rows);
  return 0;
}

// PostgreSQL, when VORNIK_TEST_PG names a server ("host=... port=...
// user=... dbname=..."): the check of a generated editor's descriptors on
// a fresh connection, on a table of the same six kinds.
const char* const kPgTable = "vornik_anytable_bench";

int RunPgCheckCase(int argc, char** argv, const std::string& designFile) {
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;
  VornikpCreateEditor(designFile);
  TTableEditor& e = *TableEditor;
  std::printf("check_ms=%.3f\nboxes=%zu\n", CheckMs(e, *dynamic_cast<TDatabase*>(e.FindComponent("Database1"))),
              boxes.boxes.size());
  delete TableEditor;
  TableEditor = nullptr;
  return 0;
}

std::string ListQueryOf(const std::string& design) {
  const std::string key = "SQL = \"select ";
  const std::size_t at = design.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() - 7;
  return design.substr(from, design.find('"', from) - from);
}

}  // namespace

int main(int argc, char** argv) {
  const char* design = std::getenv("VORNIK_BENCH_DESIGN");
  const char* dbFile = std::getenv("VORNIK_BENCH_DB");
  if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::strcmp(argv[2], "editor") == 0 && design) return RunEditorCase(argc, argv, design);
    if (std::strcmp(argv[2], "sample") == 0) return RunSampleCheckCase(argc, argv);
    if (const char* pgDesign = std::getenv("VORNIK_BENCH_PG_DESIGN"); std::strcmp(argv[2], "pg") == 0 && pgDesign)
      return RunPgCheckCase(argc, argv, pgDesign);
    if (std::strcmp(argv[2], "floor") == 0 && dbFile && design) {
      std::ifstream in(design);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return RunFloorCase(argc, argv, dbFile, ListQueryOf(text));
    }
    return 2;
  }

  // Everything lives in a temporary folder: the user's folders are never
  // touched, and TEST_DB is the million-row file through an alias file.
  const vornik_test::TempFolder home = bench::TemporaryHome("vornik-anytable-bench");
  const std::string root = home.String();
  const std::string file = root + "/parts.sqlite";
  const std::string aliases = root + "/aliases.ini";
  const std::string designFile = root + "/parts.form";
  std::ofstream(file).flush();
  const char* pgServer = std::getenv("VORNIK_TEST_PG");
  const bool pg = pgServer && *pgServer;
  const std::string pgDesignFile = root + "/pg.form";
  std::ofstream(aliases) << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << file << "\"\n"
                         << (pg ? bench::PgAliasSection("PG_BENCH", pgServer) : "");
  setenv("VORNIK_ALIASES", aliases.c_str(), 1);
  setenv("VORNIK_BENCH_DB", file.c_str(), 1);
  setenv("VORNIK_BENCH_DESIGN", designFile.c_str(), 1);
  if (pg) setenv("VORNIK_BENCH_PG_DESIGN", pgDesignFile.c_str(), 1);

  std::string error;
  {
    int coreArgc = 1;
    char* coreArgv[] = {argv[0], nullptr};
    QCoreApplication core(coreArgc, coreArgv);
    const auto t = Clock::now();
    const bool made = RunReportingExceptions(
        [&] {
          MakeTables();
          std::ofstream(designFile) << GenerateEditorDesign("TEST_DB", kTable).text;
          if (!pg) return;
          Exec("PG_BENCH", std::string("DROP TABLE IF EXISTS ") + kPgTable);
          Exec("PG_BENCH", std::string("CREATE TABLE ") + kPgTable +
                               " (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, qty INT, "
                               "price NUMERIC(8,2), due DATE, note VARCHAR(60))");
          std::ofstream(pgDesignFile) << GenerateEditorDesign("PG_BENCH", kPgTable).text;
        },
        [&](const std::exception& e) { error = e.what(); });
    if (made) std::printf("making %s of %d rows and its design: %.0f ms\n", kTable, kRows, MsSince(t));
  }
  if (!error.empty()) {
    std::fprintf(stderr, "could not make the million-row table: %s\n", error.c_str());
    return 1;
  }

  auto floor = bench::RunChild("floor");
  auto editor = bench::RunChild("editor");
  auto sample = bench::RunChild("sample");
  std::map<std::string, double> pgCheck;
  if (pg) {
    pgCheck = bench::RunChild("pg");
    RunReportingExceptions([] { Exec("PG_BENCH", std::string("DROP TABLE IF EXISTS ") + kPgTable); },
                           [](const std::exception& e) { std::fprintf(stderr, "%s\n", e.what()); });
  }
  if (floor.empty() || editor.empty() || sample.empty() || floor["rows"] != kRows) {
    std::fprintf(stderr, "a benchmark case failed\n");
    return 1;
  }
  if (editor["ok"] != 1 || editor["boxes"] != 0 || sample["boxes"] != 0)
    std::fprintf(stderr, "warning: the editor did not show what it should (ok %g, boxes %g, sample boxes %g)\n",
                 editor["ok"], editor["boxes"], sample["boxes"]);

  const double walk = floor["walk_ms"];
  std::printf("floor forward-only walk of the list query: %.1f ms\n", walk);
  std::printf("generated editor, opening until its list shows the first row (1 rebuild): %.1f ms\n",
              editor["open_ms"]);
  std::printf("generated editor, add until its list is rebuilt: %.1f ms\n", editor["add_ms"]);
  std::printf("generated editor, click on the last item, slowest of 5: %.3f ms\n", editor["click_max_ms"]);
  std::printf("generated editor, descriptor check on a fresh connection: %.3f ms\n", editor["check_ms"]);
  std::printf("sample control-text window, descriptor check on a fresh connection: %.3f ms\n",
              sample["check_ms"]);

  if (!pgCheck.empty())
    std::printf("generated editor on PostgreSQL, descriptor check on a fresh connection: %.3f ms\n",
                pgCheck["check_ms"]);

  bench::Goal("generated editor opening rebuild within 1.5x the floor", editor["open_ms"] / walk, "x", 1.5,
              editor["open_ms"] <= 1.5 * walk);
  bench::Goal("generated editor add rebuild within 1.5x the floor", editor["add_ms"] / walk, "x", 1.5,
              editor["add_ms"] <= 1.5 * walk);
  bench::Goal("generated editor click on the last item under 16 ms", editor["click_max_ms"], " ms", 16.0,
              editor["click_max_ms"] < 16.0);
  bench::Goal("schema check of the generated editor under 50 ms", editor["check_ms"], " ms", 50.0,
              editor["check_ms"] < 50.0);
  bench::Goal("schema check of the sample window under 50 ms", sample["check_ms"], " ms", 50.0,
              sample["check_ms"] < 50.0);
  if (!pgCheck.empty())
    bench::Goal("schema check of the generated editor on PostgreSQL under 50 ms", pgCheck["check_ms"], " ms",
                50.0, pgCheck["check_ms"] < 50.0);
  return 0;
}
