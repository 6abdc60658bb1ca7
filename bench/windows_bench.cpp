// The two editor windows on a large Table1 (offscreen), on SQLite and, when
// the throwaway server runs (VORNIK_TEST_PG), on PostgreSQL: start-up until
// both windows show their first row, an Add in each window until its list
// is rebuilt and shown, a click on the last item, type-ahead key presses,
// and peak memory. Beside them, in the same run and on the same data, the
// floors that are the engine's own:
//   - the raw C scan of the list query through SQLite's C API (every row
//     stepped, the three columns read, the descriptions kept), with the
//     sample schema's covering index on (DESCRIPTION, SEQNUM, CODE) and
//     without it (dropped and made again on the same file);
//   - the raw libpq read of the query in single-row mode;
//   - as a second line, Qt SQL's forward-only walk of the query.
// Every goal is a ratio to the raw floor with the covering index (SQLite)
// or to raw libpq (PostgreSQL).
//
//   windows_bench [--rows N[,N...]] [--all]
// --rows takes one or more table sizes (default 1000000); --all runs
// 10000, 100000, 1000000 and 3000000. Each figure is printed per size.
//
// Each case runs in a child process of its own (this program with
// "--case <name>"), so that one case's peak memory is its own; the cases
// of a size are interleaved (floor, windows, floor, windows, ...) and each
// time is the median of the rounds (3 rounds, 1 at 3,000,000 rows).
//
// Cost per row, for the growth goal, is the marginal cost over an empty
// table: (figure at N rows - figure at 0 rows) / N, so that the fixed cost
// of making the windows does not swamp the small sizes. The goal compares
// the smallest and the largest size run.
//
// Output, one line per figure ("name: value unit") and one per goal
// ("goal name: measured, target, met|missed").
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QWidget>

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Paramsql.h"
#include "SampleDatabase.h"
#include "Vornik.h"
#include "VornikpMain.h"
#include "bench/BenchSample.h"
#include "bench/BenchSupport.h"
#include "platform/Testing.h"
#include "platform/Platform.h"
#include "platform/db/Alias.h"

namespace {

const char* const kListQuery = "select * from Table1 order by Description";
const char* const kCoveringIndex = "CREATE INDEX Table1ByDescription ON Table1 (DESCRIPTION, SEQNUM, CODE)";

using bench::Clock;
using bench::Die;
using bench::Goal;
using bench::Median;
using bench::MsSince;
using bench::DropPgDatabase;
using bench::ListViewOf;
using bench::PgConnect;
using bench::PgExec;
using bench::PgValue;
using bench::RunChild;
using bench::SqliteExec;
using bench::StatusKb;

int Rows() { return std::atoi(std::getenv("VORNIK_BENCH_ROWS")); }

// The rows of the table, the same on every run.
constexpr unsigned kSeed = 20261222;

// The shipped script's schema (with its covering index) and `rows` rows.
void MakeSqliteDatabase(const std::string& file, int rows) { bench::MakeSqliteSampleDatabase(file, rows, kSeed); }

// The raw C scan: every row stepped, the three columns read, the
// descriptions kept.
double RawSqliteScan(const std::string& file, std::size_t& rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Die("cannot open " + file);
  const auto t = Clock::now();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kListQuery, -1, &stmt, nullptr);
  std::vector<std::string> descriptions;
  long long keys = 0;
  std::size_t codes = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    keys += sqlite3_column_int64(stmt, 0);
    codes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    descriptions.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2)));
  }
  sqlite3_finalize(stmt);
  const double ms = MsSince(t);
  sqlite3_close(db);
  rows = descriptions.size() + (keys < 0 ? codes : 0);
  return ms;
}

// Qt SQL's forward-only walk, each row's description collected.
double QtWalk(const QString& driver, const std::function<void(QSqlDatabase&)>& configure, std::size_t& rows) {
  double ms = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, "bench-walk");
    configure(db);
    if (!db.open()) Die("Qt cannot open the database");
    const auto t = Clock::now();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(kListQuery)) Die("Qt cannot run the list query");
    QStringList descriptions;
    while (q.next()) {
      (void)q.value(0);
      (void)q.value(1);
      descriptions.append(q.value(2).toString());
    }
    ms = MsSince(t);
    rows = static_cast<std::size_t>(descriptions.size());
  }
  QSqlDatabase::removeDatabase("bench-walk");
  return ms;
}

// The share of Table1's pages that the visibility map marks all-visible,
// 0 to 1 (1 for a table of no pages): an index-only scan reads the rows of
// those pages from the index alone.
double PgAllVisibleShare(PGconn* c) {
  PgExec(c, "CREATE EXTENSION IF NOT EXISTS pg_visibility");
  PGresult* r = PQexec(c,
                       "SELECT (SELECT all_visible FROM pg_visibility_map_summary('table1')), "
                       "pg_relation_size('table1') / current_setting('block_size')::bigint");
  if (PQresultStatus(r) != PGRES_TUPLES_OK) Die(std::string("pg_visibility_map_summary: ") + PQerrorMessage(c));
  const double visible = std::atof(PQgetvalue(r, 0, 0)), pages = std::atof(PQgetvalue(r, 0, 1));
  PQclear(r);
  return pages > 0 ? visible / pages : 1.0;
}

// Table1 as a user's table is after the server has flushed and vacuumed
// it: the load's WAL flushed (the throwaway server commits without
// waiting for the flush, and VACUUM marks no page all-visible whose rows'
// commit is not yet on disk), then vacuumed and analysed. Ends the program
// when fewer than 99% of the pages are all-visible after a second try: a
// floor on such a table would fetch rows from the heap at random.
double VacuumPgTable(const std::string& name) {
  PGconn* c = PgConnect(name);
  double share = 0;
  for (int attempt = 0; attempt < 2 && share < 0.99; ++attempt) {
    PgExec(c, "CHECKPOINT");
    PgExec(c, "VACUUM ANALYZE Table1");
    share = PgAllVisibleShare(c);
  }
  PQfinish(c);
  if (share < 0.99) Die("only " + std::to_string(share * 100) + "% of Table1's pages are all-visible after VACUUM");
  return share;
}

// A database of its own on the server, with the shipped script's schema
// and `rows` rows (COPY), flushed and vacuumed (VacuumPgTable).
void MakePgDatabase(const std::string& name, int rows) {
  bench::MakePgSampleDatabase(name, rows, kSeed);
  VacuumPgTable(name);
}

// The raw libpq read in single-row mode, the descriptions kept.
double RawPgRead(const std::string& name, std::size_t& rows) {
  PGconn* c = PgConnect(name);
  const auto t = Clock::now();
  if (!PQsendQuery(c, kListQuery)) Die("PQsendQuery failed");
  PQsetSingleRowMode(c);
  std::vector<std::string> descriptions;
  long long keys = 0;
  while (PGresult* r = PQgetResult(c)) {
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
      keys += std::atoll(PQgetvalue(r, 0, 0));
      (void)PQgetvalue(r, 0, 1);
      descriptions.emplace_back(PQgetvalue(r, 0, 2), static_cast<std::size_t>(PQgetlength(r, 0, 2)));
    }
    PQclear(r);
  }
  const double ms = MsSince(t);
  PQfinish(c);
  rows = descriptions.size() + (keys < 0 ? 1 : 0);
  return ms;
}

// ---- the windows ----

// Notes each paint of a list's viewport.
class PaintProbe : public QObject {
 public:
  explicit PaintProbe(QListView* view) { view->viewport()->installEventFilter(this); }
  bool painted = false;
  Clock::time_point last;  // of the last paint

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      painted = true;
      last = Clock::now();
    }
    return false;
  }
};

// Notes each read of a window's list and each refresh: the time that the
// list's change handler took when it read the rows again.
struct RefreshProbe {
  explicit RefreshProbe(TQuery& list) : opens(list) {
    TNotifyEvent changed = list.OnTablesChanged;
    list.OnTablesChanged = [this, changed](TObject* sender) {
      const int before = opens.Count();
      const auto t = Clock::now();
      changed(sender);
      if (opens.Count() == before) return;
      lastMs = MsSince(t);
      lastStart = t;
      lastEnd = Clock::now();
    };
  }
  int Reads() const { return opens.Count(); }
  Testing::OpenCounter opens;
  double lastMs = 0;  // the last refresh
  Clock::time_point lastStart, lastEnd;
};

// Lets the toolkit run until `done` holds, at most two minutes; false when
// it never did.
bool WaitFor(const std::function<bool()>& done) {
  const auto start = Clock::now();
  while (!done()) {
    if (MsSince(start) > 120000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Another user of the table: a connection of its own, through the
// engine's own interface.
class OtherUser : public bench::TableUser {
 public:
  OtherUser() : TableUser(std::getenv("VORNIK_BENCH_ENGINE")) {}
};

std::string InsertRow(int key, const std::string& description) {
  return "INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (" + std::to_string(key) + ", 'OTHER', '" +
         description + "')";
}

// Lets the toolkit run until every probe has seen a paint.
void WaitForPaints(const std::vector<PaintProbe*>& probes) {
  auto all = [&] {
    return std::all_of(probes.begin(), probes.end(), [](PaintProbe* p) { return p->painted; });
  };
  const auto start = Clock::now();
  while (!all() && MsSince(start) < 120000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

bool ShowsFirstRow(TListBox* list, TEdit* edit3, int rows) {
  if (rows == 0) return list->ItemIndex() == -1 && list->Items().Count() == 0;
  return list->ItemIndex() == 0 && list->Items().Count() == rows && edit3->Text() == list->Items().Strings(0);
}

int RunWindowsCase(int argc, char** argv) {
  const int rows = Rows();
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;  // a box would stop the clock; none is expected

  // Start-up as the program does it, then the message loop's first step:
  // it shows the main form.
  const auto start = Clock::now();
  VornikpCreateForms();
  Form2->Show();
  QListView* view2 = ListViewOf("Vesk's SQL Demo 1");
  QListView* view1 = ListViewOf("Vesk's SQL Demo 2");
  if (!view1 || !view2) return 3;
  PaintProbe probe2(view2), probe1(view1);
  WaitForPaints({&probe2, &probe1});
  const double startMs = MsSince(start);
  const bool firstRows =
      ShowsFirstRow(Form2->ListBox1, Form2->Edit3, rows) && ShowsFirstRow(Form1->ListBox1, Form1->Edit3, rows);
  Settle();

  // Idle: two seconds in which nobody changes anything; no list is read.
  RefreshProbe refresh2(*Form2->FillListBox), refresh1(*Form1->FillListBox);
  {
    const auto idle = Clock::now();
    WaitFor([&] { return MsSince(idle) > 2000; });
  }
  const int idleReads = refresh2.Reads() + refresh1.Reads();
  auto lists = [](auto* form, int items) { return form->ListBox1->Items().Count() == items; };

  // An Add in each window, from the click on Add until the rebuilt list
  // has been painted.
  auto add = [&](auto* form, QListView* view, const char* code, const char* description, int expectedItems) {
    Testing::Activate(*form);
    Testing::Click(*form->NewCancel);
    Testing::TypeText(*form->Edit2, code);
    Testing::TypeText(*form->Edit3, description);
    Settle();
    PaintProbe probe(view);
    const auto t = Clock::now();
    Testing::Click(*form->AddUpdate);
    WaitForPaints({&probe});
    const double ms = MsSince(t);
    const bool ok = form->ListBox1->Items().Count() == expectedItems;
    Testing::Click(*form->NewCancel);  // back to browse mode: one more rebuild
    Settle();
    return std::make_pair(ms, ok);
  };
  // After each Add the user waits until the other window lists the row:
  // that window's refresh.
  const auto [add2Ms, add2Ok] = add(Form2, view2, "BENCH-1", "aaaa bench row one", rows + 1);
  const bool refreshed1 = WaitFor([&] { return lists(Form1, rows + 1); });
  const double refresh1AfterAddMs = refresh1.lastMs;
  const auto [add1Ms, add1Ok] = add(Form1, view1, "BENCH-2", "aaaa bench row two", rows + 2);
  const bool refreshed2 = WaitFor([&] { return lists(Form2, rows + 2); });
  const double refresh2AfterAddMs = refresh2.lastMs;
  Settle();

  // A click on the last item until its row is in the edit boxes: the
  // slowest of a few.
  double clickMax = 0;
  bool clicksOk = true;
  if (rows > 0) {
    Testing::Activate(*Form2);
    const int last = Form2->ListBox1->Items().Count() - 1;
    for (int i = 0; i < 5; ++i) {
      const int target = i % 2 == 0 ? last : last - 1;
      const auto t = Clock::now();
      Testing::ClickItem(*Form2->ListBox1, target);
      clickMax = std::max(clickMax, MsSince(t));
      clicksOk = clicksOk && Form2->ListBox1->ItemIndex() == target &&
                 Form2->Edit3->Text() == Form2->ListBox1->Items().Strings(target);
      Settle();
    }
  }

  // Type-ahead in Form2's list: key presses that narrow, that find
  // nothing, and the same letter again; each until the row is shown. The
  // slowest press counts.
  double keyMax = 0;
  bool keysOk = true;
  for (const char* word : {"Qu", "x7 ", "mmm", "Zz9"}) {
    if (rows == 0) break;
    Testing::ClickItem(*Form2->ListBox1, 0);  // a new search
    for (const char* k = word; *k; ++k) {
      const auto t = Clock::now();
      Testing::TypeText(*Form2->ListBox1, std::string(1, *k));
      keyMax = std::max(keyMax, MsSince(t));
    }
    const int at = Form2->ListBox1->ItemIndex();
    keysOk = keysOk && at >= 0 && Form2->Edit3->Text() == Form2->ListBox1->Items().Strings(at);
    Settle();
  }

  const long peakKb = StatusKb("VmHWM:");

  // Another user adds a row: from the commit until each window has listed
  // it and painted its list.
  OtherUser other;
  PaintProbe paint2(view2), paint1(view1);
  other.Exec(InsertRow(rows + 1000, "aaaa another user row"));
  const auto changed = Clock::now();
  bool shown = WaitFor([&] {
    return lists(Form2, rows + 3) && lists(Form1, rows + 3) && paint2.last > refresh2.lastEnd &&
           paint1.last > refresh1.lastEnd;
  });
  auto since = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - changed).count(); };
  const double change2Ms = since(paint2.last), change1Ms = since(paint1.last);
  const double notice2Ms = since(refresh2.lastStart), notice1Ms = since(refresh1.lastStart);
  const double changeRefresh2Ms = refresh2.lastMs, changeRefresh1Ms = refresh1.lastMs;
  Settle();

  // A burst: a hundred rows, each committed on its own as fast as the
  // other user's connection goes, while the windows run.
  const int reads2 = refresh2.Reads(), reads1 = refresh1.Reads();
  std::atomic<bool> burstDone{false};
  double burstMs = 0;
  Clock::time_point burstEnd;
  std::thread burst([&] {
    OtherUser user;
    const auto t = Clock::now();
    for (int i = 0; i < 100; ++i) user.Exec(InsertRow(rows + 2000 + i, "bbbb burst row " + std::to_string(i)));
    burstMs = MsSince(t);
    burstEnd = Clock::now();
    burstDone = true;
  });
  shown = WaitFor([&] { return burstDone && lists(Form2, rows + 103) && lists(Form1, rows + 103); }) && shown;
  const double burstShownMs = MsSince(burstEnd);
  burst.join();
  const int burstReads2 = refresh2.Reads() - reads2, burstReads1 = refresh1.Reads() - reads1;

  std::printf("start_ms=%.3f\nfirst_rows=%d\nidle_reads=%d\n", startMs, firstRows ? 1 : 0, idleReads);
  std::printf("refresh1_after_add_ms=%.3f\nrefresh2_after_add_ms=%.3f\nrefreshed_after_adds=%d\n",
              refresh1AfterAddMs, refresh2AfterAddMs, refreshed1 && refreshed2 ? 1 : 0);
  std::printf("change2_ms=%.3f\nchange1_ms=%.3f\nnotice2_ms=%.3f\nnotice1_ms=%.3f\n", change2Ms, change1Ms, notice2Ms,
              notice1Ms);
  std::printf("change_refresh2_ms=%.3f\nchange_refresh1_ms=%.3f\n", changeRefresh2Ms, changeRefresh1Ms);
  std::printf("burst_ms=%.3f\nburst_shown_ms=%.3f\nburst_reads2=%d\nburst_reads1=%d\nchanges_shown=%d\n", burstMs,
              burstShownMs, burstReads2, burstReads1, shown ? 1 : 0);
  std::printf("add2_ms=%.3f\nadd1_ms=%.3f\nadds_ok=%d\n", add2Ms, add1Ms, add2Ok && add1Ok ? 1 : 0);
  std::printf("click_max_ms=%.3f\nclicks_ok=%d\nkey_max_ms=%.3f\nkeys_ok=%d\n", clickMax, clicksOk ? 1 : 0, keyMax,
              keysOk || rows == 0 ? 1 : 0);
  std::printf("boxes=%zu\npeak_kb=%ld\npeak_after_kb=%ld\n", boxes.boxes.size(), peakKb, StatusKb("VmHWM:"));
  delete Form1;
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
  return 0;
}

// The SQLite floors: the raw scan with the covering index, Qt's walk, and
// (with "noindex") the raw scan without the index, which is dropped and
// made again.
int RunSqliteFloorCase(int argc, char** argv, bool withoutIndex) {
  QApplication app(argc, argv);
  const std::string file = std::getenv("VORNIK_BENCH_DB");
  std::size_t rows = 0;
  if (withoutIndex) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    SqliteExec(db, "DROP INDEX Table1ByDescription");
    const double ms = RawSqliteScan(file, rows);
    SqliteExec(db, kCoveringIndex);
    sqlite3_close(db);
    std::printf("raw_noindex_ms=%.3f\nrows=%zu\n", ms, rows);
    return 0;
  }
  const double raw = RawSqliteScan(file, rows);
  std::size_t qtRows = 0;
  const double qt =
      QtWalk("QSQLITE", [&](QSqlDatabase& db) { db.setDatabaseName(QString::fromStdString(file)); }, qtRows);
  std::printf("raw_ms=%.3f\nqt_ms=%.3f\nrows=%zu\nqt_rows=%zu\n", raw, qt, rows, qtRows);
  return 0;
}

int RunPgFloorCase(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string name = std::getenv("VORNIK_BENCH_PGDB");
  std::size_t rows = 0, qtRows = 0;
  PGconn* c = PgConnect(name);
  const double share = PgAllVisibleShare(c);
  PQfinish(c);
  const double raw = RawPgRead(name, rows);
  const double qt = QtWalk(
      "QPSQL",
      [&](QSqlDatabase& db) {
        db.setDatabaseName(QString::fromStdString(name));
        db.setHostName(QString::fromStdString(PgValue("host")));
        if (!PgValue("port").empty()) db.setPort(std::atoi(PgValue("port").c_str()));
        db.setUserName(QString::fromStdString(PgValue("user")));
      },
      qtRows);
  std::printf("raw_ms=%.3f\nqt_ms=%.3f\nrows=%zu\nqt_rows=%zu\nall_visible=%.6f\n", raw, qt, rows, qtRows, share);
  return 0;
}

// ---- the driver ----

struct Figures {
  std::map<std::string, std::vector<double>> values;
  void Add(const std::map<std::string, double>& child) {
    for (const auto& [k, v] : child) values[k].push_back(v);
  }
  double operator[](const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() || it->second.empty() ? 0 : Median(it->second);
  }
  double Lowest(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() || it->second.empty() ? 0 : *std::min_element(it->second.begin(), it->second.end());
  }
};

std::map<std::string, double> Child(const char* name) {
  auto values = RunChild(name);
  if (values.empty()) Die(std::string("the case ") + name + " failed");
  return values;
}

// The program itself, as a user starts it, on the alias file in
// VORNIK_ALIASES and the temporary XDG folders: from its exec until it
// says that both windows have been painted (VORNIK_REPORT_PAINTED), and
// its peak memory then. Ended with SIGTERM once measured.
std::map<std::string, double> RunProgram() {
  int fds[2];
  if (pipe(fds) != 0) Die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  setenv("VORNIK_REPORT_PAINTED", "1", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char* args[] = {const_cast<char*>(VORNIK_PROGRAM), nullptr};
  pid_t pid = 0;
  const auto t = Clock::now();
  const int rc = posix_spawn(&pid, VORNIK_PROGRAM, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv("VORNIK_REPORT_PAINTED");
  close(fds[1]);
  if (rc != 0) Die(std::string("cannot start ") + VORNIK_PROGRAM);
  std::string out;
  char buf[4096];
  double ms = -1;
  ssize_t n;
  while (ms < 0 && (n = read(fds[0], buf, sizeof buf)) > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    if (out.find(": windows painted\n") != std::string::npos) ms = MsSince(t);
  }
  std::map<std::string, double> values;
  if (ms >= 0) {
    values["exec_start_ms"] = ms;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.compare(0, 6, "VmHWM:") == 0) values["exec_peak_kb"] = std::atof(line.c_str() + 6);
  }
  kill(pid, SIGTERM);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (ms < 0) Die("the program ended before its windows were painted: " + out);
  return values;
}

struct Engine {
  std::string name;     // "SQLite", "PostgreSQL"
  std::string aliases;  // the alias file that points TEST_DB at it
  Figures floors, windows, empty;
};

void RunWindows(Engine& e, int rows, Figures& into) {
  setenv("VORNIK_ALIASES", e.aliases.c_str(), 1);
  setenv("VORNIK_BENCH_ROWS", std::to_string(rows).c_str(), 1);
  setenv("VORNIK_BENCH_ENGINE", e.name.c_str(), 1);
  auto w = Child("windows");
  if (w["first_rows"] != 1 || w["adds_ok"] != 1 || w["clicks_ok"] != 1 || w["keys_ok"] != 1 || w["boxes"] != 0 ||
      w["refreshed_after_adds"] != 1 || w["changes_shown"] != 1)
    std::fprintf(stderr, "warning: %s at %d rows: the windows did not show what they should (first rows %g, adds %g, "
                 "clicks %g, keys %g, boxes %g, refreshed after the adds %g, others' changes shown %g)\n",
                 e.name.c_str(), rows, w["first_rows"], w["adds_ok"], w["clicks_ok"], w["keys_ok"], w["boxes"],
                 w["refreshed_after_adds"], w["changes_shown"]);
  into.Add(w);
  into.Add(RunProgram());
  // The rows that the case added go again, so that every round sees the
  // same table.
  const std::string undo = "DELETE FROM Table1 WHERE SEQNUM > " + std::to_string(rows);
  if (e.name == "SQLite") {
    sqlite3* db = nullptr;
    sqlite3_open(std::getenv("VORNIK_BENCH_DB"), &db);
    SqliteExec(db, undo);
    sqlite3_close(db);
  } else {
    PGconn* c = PgConnect(std::getenv("VORNIK_BENCH_PGDB"));
    PgExec(c, undo);
    PQfinish(c);
    // The case's changes left dead rows and pages that are not all-visible.
    VacuumPgTable(std::getenv("VORNIK_BENCH_PGDB"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::strcmp(argv[2], "windows") == 0) return RunWindowsCase(argc, argv);
    if (std::strcmp(argv[2], "floor") == 0) return RunSqliteFloorCase(argc, argv, false);
    if (std::strcmp(argv[2], "noindex") == 0) return RunSqliteFloorCase(argc, argv, true);
    if (std::strcmp(argv[2], "pgfloor") == 0) return RunPgFloorCase(argc, argv);
    return 2;
  }

  std::vector<int> sizes = {1000000};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--all") == 0) {
      sizes = {10000, 100000, 1000000, 3000000};
    } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
      sizes = bench::ParseSizes(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: windows_bench [--rows N[,N...]] [--all]\n");
      return 2;
    }
  }
  std::sort(sizes.begin(), sizes.end());

  // Everything lives in a temporary folder: the user's folders are never
  // touched, and TEST_DB is the bench's database through an alias file.
  vornik_test::TempFolder home = bench::TemporaryHome("vornik-bench");
  if (std::getenv("VORNIK_BENCH_KEEP")) home.Keep();
  const std::string root = home.String();
  const std::string file = root + "/table1.sqlite";
  setenv("VORNIK_BENCH_DB", file.c_str(), 1);
  std::vector<Engine> engines(1);
  engines[0].name = "SQLite";
  engines[0].aliases = root + "/sqlite.ini";
  std::ofstream(engines[0].aliases) << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << file << "\"\n";
  const char* pg = std::getenv("VORNIK_TEST_PG");
  const std::string pgName = "vornik_bench_" + std::to_string(getpid());
  if (pg && *pg) {
    engines.emplace_back();
    engines[1].name = "PostgreSQL";
    engines[1].aliases = root + "/pg.ini";
    std::ofstream(engines[1].aliases) << bench::PgAliasSection("TEST_DB", pg, pgName);
    setenv("VORNIK_BENCH_PGDB", pgName.c_str(), 1);
  } else {
    std::printf("PostgreSQL: not measured (VORNIK_TEST_PG is not set; scripts/pg-test-server.sh sets it)\n");
  }

  auto makeAll = [&](int rows) {
    const auto t = Clock::now();
    MakeSqliteDatabase(file, rows);
    if (engines.size() > 1) MakePgDatabase(pgName, rows);
    std::printf("making Table1 of %d rows: %.0f ms\n", rows, MsSince(t));
  };

  // The empty table, for the marginal cost per row.
  makeAll(0);
  for (Engine& e : engines)
    for (int round = 0; round < 3; ++round) RunWindows(e, 0, e.empty);

  std::map<std::string, std::map<int, double>> table;  // figure -> size -> value
  for (int rows : sizes) {
    makeAll(rows);
    const int rounds = rows >= 3000000 ? 1 : 3;
    for (Engine& e : engines) {
      e.floors = Figures();
      e.windows = Figures();
      for (int round = 0; round < rounds; ++round) {
        e.floors.Add(Child(e.name == "SQLite" ? "floor" : "pgfloor"));
        RunWindows(e, rows, e.windows);
      }
      if (e.name == "SQLite") e.floors.Add(Child("noindex"));
      if (e.floors["rows"] != rows || e.floors["qt_rows"] != rows) Die("a floor saw the wrong number of rows");

      const double raw = e.floors["raw_ms"];
      const std::string at = " at " + std::to_string(rows) + " rows";
      const std::string n = e.name + " ";
      auto figure = [&](const std::string& name, double value, const char* unit) {
        std::printf("%s%s%s: %.1f %s\n", n.c_str(), name.c_str(), at.c_str(), value, unit);
        table[n + name][rows] = value;
      };
      if (e.name != "SQLite") {
        // No floor on a table whose index-only scan goes to the heap.
        const double visible = e.floors.Lowest("all_visible") * 100;
        figure("all-visible pages of Table1 before each floor read, lowest", visible, "%");
        if (visible < 99) Die("the PostgreSQL floor is not reported: Table1 is not vacuumed (all-visible pages below 99%)");
      }
      figure(e.name == "SQLite" ? "floor raw C scan with the covering index" : "floor raw libpq read (single-row mode)",
             raw, "ms");
      if (e.name == "SQLite") figure("floor raw C scan without the index", e.floors["raw_noindex_ms"], "ms");
      figure("floor Qt forward-only walk", e.floors["qt_ms"], "ms");
      figure("start-up until both windows show their first row", e.windows["start_ms"], "ms");
      figure("start-up from the program's exec until both windows are painted", e.windows["exec_start_ms"], "ms");
      figure("peak memory of the program at start-up", e.windows["exec_peak_kb"] / 1024.0, "MB");
      figure("Form2 add until its list is rebuilt and shown", e.windows["add2_ms"], "ms");
      figure("Form1 add until its list is rebuilt and shown", e.windows["add1_ms"], "ms");
      figure("click on the last item, slowest of 5", e.windows["click_max_ms"], "ms");
      figure("type-ahead key press, slowest", e.windows["key_max_ms"], "ms");
      figure("peak memory of both windows", e.windows["peak_kb"] / 1024.0, "MB");
      const double perRowStart = (e.windows["start_ms"] - e.empty["start_ms"]) / rows * 1e6;
      const double perRowAdd = (e.windows["add2_ms"] - e.empty["add2_ms"]) / rows * 1e6;
      const double perRowMemory = (e.windows["peak_kb"] - e.empty["peak_kb"]) / rows * 1024.0;
      figure("start-up cost per row over the empty table", perRowStart, "ns");
      figure("Form2 add cost per row over the empty table", perRowAdd, "ns");
      figure("peak memory per row over the empty table", perRowMemory, "bytes");
      // The refresh figures: what each is, the case's key, and its unit.
      const struct {
        const char* name;
        const char* key;
        const char* unit;
      } refreshFigures[] = {
          {"lists read while idle for two seconds", "idle_reads", "reads"},
          {"Form1 refresh after Form2's add, read and shown with its row kept", "refresh1_after_add_ms", "ms"},
          {"Form2 refresh after Form1's add, read and shown with its row kept", "refresh2_after_add_ms", "ms"},
          {"another user's change until Form2 has listed it and painted (refresh latency)", "change2_ms", "ms"},
          {"another user's change until Form1 has listed it and painted (refresh latency)", "change1_ms", "ms"},
          {"another user's change until Form2's refresh begins", "notice2_ms", "ms"},
          {"another user's change until Form1's refresh begins", "notice1_ms", "ms"},
          {"Form2 refresh after another user's change", "change_refresh2_ms", "ms"},
          {"Form1 refresh after another user's change", "change_refresh1_ms", "ms"},
          {"burst of 100 changes by another user, its own duration", "burst_ms", "ms"},
          {"burst of 100 changes: Form2's reads of its list", "burst_reads2", "reads"},
          {"burst of 100 changes: Form1's reads of its list", "burst_reads1", "reads"},
          {"burst of 100 changes: both windows current after its last change", "burst_shown_ms", "ms"},
      };
      for (const auto& f : refreshFigures) figure(f.name, e.windows[f.key], f.unit);
      figure("peak memory of both windows after the other user's changes", e.windows["peak_after_kb"] / 1024.0, "MB");

      const char* floorName = e.name == "SQLite" ? "raw scan" : "raw libpq";
      if (rows >= 1000000) {
        // As a user sees it: from the exec of the program.
        const double execRatio = e.windows["exec_start_ms"] / raw;
        Goal(e.name + at + ": start-up from the program's exec until both windows are painted within 1.3x one " +
                 floorName,
             execRatio, "x", 1.3, execRatio <= 1.3);
      }
      if (rows != 1000000) continue;
      const std::string g = e.name + " at 1000000 rows: ";
      const double peak = e.windows["peak_kb"] / 1024.0;
      Goal(g + "peak memory of both windows over a session with an Add", peak, " MB", 110.0, peak <= 110.0);
      const double startRatio = e.windows["start_ms"] / raw;
      Goal(g + "start-up within 2.0x one " + floorName, startRatio, "x", 2.0, startRatio <= 2.0);
      if (e.name == "SQLite") Goal(g + "start-up within 1.5x one raw scan (stretch)", startRatio, "x", 1.5, startRatio <= 1.5);
      for (const char* form : {"add2_ms", "add1_ms"}) {
        const double ratio = e.windows[form] / raw;
        Goal(g + (form[3] == '2' ? "Form2" : "Form1") + " add rebuild within 1.3x " + floorName, ratio, "x", 1.3,
             ratio <= 1.3);
      }
      const double latency = std::max(e.windows["change2_ms"], e.windows["change1_ms"]);
      Goal(g + "another user's change listed within one second", latency, " ms", 1000.0, latency <= 1000.0);
      // The time until the first window's refresh begins: the other one
      // waits for that refresh, as both run on the program's one thread.
      const double notice = std::min(e.windows["notice2_ms"], e.windows["notice1_ms"]);
      Goal(g + "another user's change noticed, the first refresh begun, within one second", notice, " ms", 1000.0,
           notice <= 1000.0);
      for (const char* form : {"change_refresh2_ms", "change_refresh1_ms"}) {
        const double ratio = e.windows[form] / raw;
        Goal(g + (form[14] == '2' ? "Form2" : "Form1") + " refresh after another user's change within 1.3x " +
                 floorName + ", as an add's rebuild",
             ratio, "x", 1.3, ratio <= 1.3);
      }
      const double burstReads = std::max(e.windows["burst_reads2"], e.windows["burst_reads1"]);
      Goal(g + "a burst of 100 changes read by each window at most 3 times", burstReads, " reads", 3.0,
           burstReads <= 3.0);
      Goal(g + "no list read while idle", e.windows["idle_reads"], " reads", 0.0, e.windows["idle_reads"] == 0);
      if (e.name != "SQLite") continue;
      Goal(g + "type-ahead key press", e.windows["key_max_ms"], " ms", 16.0, e.windows["key_max_ms"] <= 16.0);
      Goal(g + "click on the last item", e.windows["click_max_ms"], " ms", 16.0, e.windows["click_max_ms"] <= 16.0);
    }
  }
  for (Engine& e : engines)
    if (e.name == "PostgreSQL") DropPgDatabase(pgName);

  // The table per size, and the growth goals.
  std::printf("\nper size (rows:");
  for (int rows : sizes) std::printf(" %d", rows);
  std::printf(")\n");
  for (const auto& [name, bySize] : table) {
    std::printf("%s:", name.c_str());
    for (int rows : sizes) std::printf(" %.1f", bySize.count(rows) ? bySize.at(rows) : 0.0);
    std::printf("\n");
  }
  if (sizes.size() >= 2) {
    const int small = sizes.front(), large = sizes.back();
    const std::string span = " from " + std::to_string(small) + " to " + std::to_string(large) + " rows";
    for (const Engine& e : engines)
      for (const char* f : {"start-up cost per row over the empty table", "Form2 add cost per row over the empty table"}) {
        const auto& bySize = table[e.name + " " + f];
        const double ratio = bySize.at(large) / bySize.at(small);
        // No cliff: a row of the largest table costs at most 1.5 times a
        // row of the smallest. Cheaper per row at the larger size is fine.
        Goal(e.name + " " + f + span + ": within 1.5x", ratio, "x", 1.5, ratio <= 1.5);
      }
    for (const Engine& e : engines) {
      const auto& peak = table[e.name + " peak memory of both windows"];
      if (peak.count(1000000) && large > 1000000) {
        const double growth = (peak.at(large) - peak.at(1000000)) / ((large - 1000000) / 1e6);
        Goal(e.name + " peak memory growth per further million rows", growth, " MB", 60.0, growth <= 60.0);
      }
    }
  }
  return 0;
}
