// Windows kept current from the change log, with several programs as
// separate processes on one table (SQLite, and PostgreSQL when the
// throwaway server runs: VORNIK_TEST_PG). Per table size:
//   - another user's single-row change (an UPDATE that moves the row in
//     the list order), made by this program while P watching programs
//     (two windows each) run: the client CPU per window and change, the
//     server CPU per program and change (PostgreSQL: the CPU time of every
//     server process but the writer's own backend; per change also with
//     the writer's, the whole cost of a change), and the time from the
//     commit until every window has listed the row and painted;
//   - a window's own Add, Update and Delete: from the click until the list
//     is current and painted;
//   - the statements that a program sends per change (PostgreSQL: the
//     transactions of the bench's database in the server's statistics);
//   - what the log triggers add to a single-row change, on the throwaway
//     server (fsync and synchronous_commit off) and, on PostgreSQL, on a
//     second cluster with the default durability, made for that line.
// Each figure is printed next to its floor from the same run: a keyed read
// of the changed row through the sqlite3 C API or libpq (its time, and on
// PostgreSQL the server CPU it costs), and the change without the log
// triggers. A window that reads whole instead says why (the query's
// FeedNote) on a line of its own.
//
//   feed_bench [--rows N[,N...]] [--all] [--programs P] [--changes C] [--interval MS] [--crowd]
// Default: 10,000 and 1,000,000 rows, 3 programs, 20 changes 500 ms apart.
// --all adds 3,000,000 rows. --crowd runs, at 1,000,000 rows, 20 programs
// and one change a second for a minute.
//
// The client figures include the list box's view (its reaction to the
// model's row signals and its paint); "window_patch_ms" is the change
// handler alone (the keyed read, the row store's and the model's steps,
// and what the view does synchronously on the row signals). "index_build"
// is a window's one-off build of its key index (CPU time, off the main
// thread), and "client_cpu_per_window_steady" the client CPU per window
// and change once both windows of a program have built theirs; both are a
// part of the whole run's figure, which stays as defined.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QListView>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "platform/Platform.h"
#include "platform/Testing.h"
#include "platform/db/Alias.h"
#include "platform/db/internal/KeyIndex.h"

namespace {

using bench::Clock;
using bench::Die;
using bench::DropPgDatabase;
using bench::Goal;
using bench::ListViewOf;
using bench::Median;
using bench::MsSince;
using bench::PgConnect;
using bench::PgExec;
using bench::PgValue;
using bench::SqliteExec;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0);
}

// ---- the table ----

constexpr unsigned kSeed = 20261225;

void MakeSqliteDatabase(const std::string& file, int rows) { bench::MakeSqliteSampleDatabase(file, rows, kSeed); }

void MakePgDatabase(const std::string& name, int rows) {
  bench::MakePgSampleDatabase(name, rows, kSeed);
  PGconn* c = PgConnect(name);
  // The load is not a change that anybody watches: the log starts empty.
  PgExec(c, "DELETE FROM vornik_change_log");
  PgExec(c, "CHECKPOINT");
  PgExec(c, "VACUUM ANALYZE Table1");
  PgExec(c, "VACUUM ANALYZE vornik_change_log");
  PQfinish(c);
}

// CPU time (ms) of the server's backends for the bench's database (the
// programs' connections; not the server's own workers, such as
// autovacuum), but `except` (the writer's backend). Each backend's time on
// the CPU in nanoseconds (/proc/PID/schedstat), where the kernel keeps it;
// else its user and system time in clock ticks (10 ms each: a backend's
// few milliseconds a change are then lost in the rounding).
bool serverCpuInTicks = false;  // ServerCpuMs counted some backend in clock ticks

double ServerCpuMs(int except) {
  const std::string database = std::string(" ") + std::getenv("VORNIK_BENCH_PGDB") + " ";
  std::ifstream pidFile(PgValue("host") + "/data/postmaster.pid");
  int postmaster = 0;
  pidFile >> postmaster;
  if (postmaster <= 0) return 0;
  const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  DIR* proc = opendir("/proc");
  while (dirent* d = readdir(proc)) {
    const int pid = std::atoi(d->d_name);
    if (pid <= 0 || pid == except) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ' ') {
        fields.push_back(field);
        field.clear();
      } else {
        field += text[i];
      }
    }
    // fields[1] is the parent's pid, [11] utime, [12] stime.
    if (fields.size() < 13) continue;
    if (std::atoi(fields[1].c_str()) != postmaster) continue;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string title((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (title.find(database) == std::string::npos) continue;
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double onCpuNs = -1;
    if (!(schedstat >> onCpuNs) || onCpuNs <= 0) onCpuNs = -1;  // none, or a kernel that keeps no count
    if (onCpuNs < 0) serverCpuInTicks = true;
    total += onCpuNs >= 0 ? onCpuNs / 1e6 : (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * tick;
  }
  closedir(proc);
  return total;
}

// The statements of the bench's database that the servers' backends ran
// (their transactions: each statement outside a transaction is one), as
// the statistics count them (a backend reports them within a second of
// going idle, or ten seconds later when it reported within the last
// second, and as it ends). The writer's own are reported first.
double PgTransactions(PGconn* c) {
  PQclear(PQexec(c, "select pg_stat_force_next_flush()"));
  PGresult* r = PQexec(c, "select xact_commit + xact_rollback from pg_stat_database where datname = current_database()");
  const double n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::atof(PQgetvalue(r, 0, 0)) : -1;
  PQclear(r);
  return n;
}

// A second throwaway PostgreSQL cluster with the server's default
// durability (fsync and synchronous_commit on), as a user's server has it,
// for the log triggers' cost alone: made in a temporary folder with the
// binaries that scripts/pg-test-server.sh uses, listening on a socket in
// that folder only, and removed at the end. Run as the test servers' user
// when the bench runs as root.
class DurableServer {
 public:
  DurableServer() : folder_("vornik-feed-durable") {
    std::vector<std::string> found;
    if (DIR* d = opendir("/usr/lib/postgresql")) {
      while (dirent* e = readdir(d))
        if (std::filesystem::exists(std::string("/usr/lib/postgresql/") + e->d_name + "/bin/initdb"))
          found.push_back(std::string("/usr/lib/postgresql/") + e->d_name + "/bin");
      closedir(d);
    }
    if (found.empty()) return;
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
      return std::atoi(a.c_str() + 20) < std::atoi(b.c_str() + 20);
    });
    bin_ = found.back();
    dir_ = folder_.String();
    user_ = PgValue("user");
    if (geteuid() == 0) {
      as_ = "runuser -u '" + user_ + "' -- ";
      if (std::system(("chown '" + user_ + "' '" + dir_ + "'").c_str()) != 0) return;
    }
    const std::string data = dir_ + "/data";
    if (std::system((as_ + bin_ + "/initdb -D '" + data + "' -U '" + user_ + "' --auth=trust --encoding=UTF8 --locale=C --no-sync >'" +
                     dir_ + "/initdb.log' 2>&1").c_str()) != 0)
      return;
    std::ofstream(data + "/postgresql.conf", std::ios::app)
        << "listen_addresses = ''\nunix_socket_directories = '" << dir_ << "'\nport = 5432\n";
    started_ = std::system((as_ + bin_ + "/pg_ctl -D '" + data + "' -l '" + dir_ + "/server.log' -w -t 60 start >/dev/null 2>&1").c_str()) == 0;
  }
  ~DurableServer() {
    if (started_) (void)std::system((as_ + bin_ + "/pg_ctl -D '" + dir_ + "/data' -m fast -w stop >/dev/null 2>&1").c_str());
  }
  DurableServer(const DurableServer&) = delete;
  DurableServer& operator=(const DurableServer&) = delete;
  bool Started() const { return started_; }
  std::string Settings() const { return "host=" + dir_ + " port=5432 user=" + user_; }

 private:
  vornik_test::TempFolder folder_;
  std::string bin_, dir_, user_, as_;
  bool started_ = false;
};

// A single-row change with the log triggers and without them: rounds of
// `each` changes, alternating, so that the machine's drift falls on both;
// the medians of the rounds' means.
struct TriggerCost {
  double with = 0, without = 0;
};
TriggerCost MeasureTriggers(const std::function<void(const std::string&)>& exec, bool pg, int rows, int rounds, int each) {
  std::mt19937 random(static_cast<unsigned>(rows) + 7);
  auto changes = [&](int n) {
    const auto t = Clock::now();
    for (int i = 0; i < n; ++i)
      exec("UPDATE Table1 SET CODE = 'T" + std::to_string(i) + "' WHERE SEQNUM = " +
           std::to_string(1 + static_cast<int>(random() % static_cast<unsigned>(rows))));
    return MsSince(t) / n;
  };
  std::vector<std::string> logged;
  for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript, pg ? "postgresql" : "sqlite"))
    if (statement.find("Table1Logged") != std::string::npos) logged.push_back(statement);
  std::vector<double> with, without;
  changes(each);  // warm
  auto drop = [&] {
    for (const char* t : {"Insert", "Update", "Delete", "Truncate"})
      if (pg || std::strcmp(t, "Truncate") != 0) exec(std::string("DROP TRIGGER Table1Logged") + t + (pg ? " ON Table1" : ""));
  };
  auto create = [&] {
    for (const std::string& statement : logged) exec(statement);
  };
  // With, without, without, with, ...: neither comes first more often.
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      with.push_back(changes(each));
      drop();
      without.push_back(changes(each));
    } else {
      without.push_back(changes(each));
      create();
      with.push_back(changes(each));
    }
  }
  if (rounds % 2 == 1) create();
  return {Median(with), Median(without)};
}

// ---- the writer: this program's own connection ----

class Writer : public bench::TableUser {
 public:
  explicit Writer(const std::string& engine) : TableUser(engine) {}
  // A keyed read of one row, every value read.
  void KeyedRead(int key) {
    const std::string sql = "SELECT SEQNUM, CODE, DESCRIPTION FROM Table1 WHERE SEQNUM = " + std::to_string(key);
    if (sqlite_) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(sqlite_, sql.c_str(), -1, &s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < 3; ++c) (void)sqlite3_column_text(s, c);
      sqlite3_finalize(s);
    } else {
      PGresult* r = PQexec(pg_, sql.c_str());
      for (int c = 0; c < 3 && PQntuples(r) > 0; ++c) (void)PQgetvalue(r, 0, c);
      PQclear(r);
    }
  }
  int Backend() const { return pg_ ? PQbackendPID(pg_) : 0; }
  PGconn* Pg() const { return pg_; }
};

// ---- a watching program ----

// One window's refreshes: when each change handler ran, how long, and the
// first paint of the list after it.
struct WindowProbe : QObject {
  struct Refresh {
    long long startNs, endNs, paintNs = 0;
  };
  WindowProbe(TQuery& list, QListView* view) : list_(list) {
    view->viewport()->installEventFilter(this);
    TNotifyEvent changed = list.OnTablesChanged;
    list.OnTablesChanged = [this, changed](TObject* sender) {
      const long long start = NowNs();
      changed(sender);
      refreshes.push_back({start, NowNs()});
    };
    TNotifyEvent opened = list.AfterOpen;
    list.AfterOpen = [this, opened](TObject* sender) {
      if (list_.RowsPatched()) ++patches;
      else ++fullReads, note = list_.FeedNote();
      openStartNs = NowNs();
      opened(sender);
      openEndNs = NowNs();
    };
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !refreshes.empty() && refreshes.back().paintNs == 0)
      refreshes.back().paintNs = NowNs();
    return false;
  }
  TQuery& list_;
  std::vector<Refresh> refreshes;
  int patches = 0, fullReads = 0;
  std::string note;
  // The last after-open handler (the list's selection and shown row).
  long long openStartNs = 0, openEndNs = 0;
};

// Lets the toolkit run for `ms`, sleeping while it has nothing to do.
void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Reads "change <t_ns>" and "end" lines from the parent while the windows
// run; prints the figures at the end.
int RunWatcher(int argc, char** argv) {
  const int rows = std::atoi(std::getenv("VORNIK_BENCH_ROWS"));
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;
  VornikpCreateForms();
  Form2->Show();
  Form1->Show();
  QListView* view2 = ListViewOf("Vesk's SQL Demo 1");
  QListView* view1 = ListViewOf("Vesk's SQL Demo 2");
  if (!view1 || !view2) return 3;
  while (Form2->ListBox1->Items().Count() != rows || Form1->ListBox1->Items().Count() != rows) Pump(5);
  Pump(300);
  WindowProbe probe2(*Form2->FillListBox, view2), probe1(*Form1->FillListBox, view1);
  std::printf("ready\n");
  std::fflush(stdout);
  // Idle: the windows' own cost with nobody changing anything (SQLite's
  // slow look every 2 s where the file system tells of writes, else its
  // look every 80 ms; the focused box's blinking cursor), printed beside
  // the figures. Measured over one slow look's interval.
  Pump(1000);
  const double idleCpu0 = CpuMs();
  const auto idleStart = Clock::now();
  Pump(2000);
  const double idleRate = (CpuMs() - idleCpu0) / MsSince(idleStart);

  std::vector<long long> commits;
  // The CPU time when each change was announced, and whether both
  // windows' key indexes were made by then (the steady state after it).
  std::vector<double> cpuAtChange;
  std::vector<bool> builtAtChange;
  const int buildsBefore = platform_internal::KeyIndexBuilds();
  const double buildMsBefore = platform_internal::KeyIndexBuildCpuMs();
  std::string buffer;
  const double cpu0 = CpuMs();
  const auto start = Clock::now();
  // The parent's lines wake the event loop, which otherwise sleeps.
  QEventLoop loop;
  QSocketNotifier lines(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&lines, &QSocketNotifier::activated, &loop, [&] {
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      lines.setEnabled(false);
      loop.quit();
      return;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = buffer.find('\n')) != std::string::npos; buffer.erase(0, eol + 1)) {
      const std::string line = buffer.substr(0, eol);
      if (line.rfind("change ", 0) == 0) {
        commits.push_back(std::atoll(line.c_str() + 7));
        cpuAtChange.push_back(CpuMs());
        builtAtChange.push_back(platform_internal::KeyIndexBuilds() - buildsBefore >= 2);
      }
      if (line == "end") {
        lines.setEnabled(false);
        loop.quit();
      }
    }
  });
  loop.exec();
  Pump(1500);  // the last change's refresh and paint
  const double wallMs = MsSince(start);
  const double cpu = CpuMs() - cpu0;
  // Per change: the last window to have listed and painted it.
  std::vector<double> latencies, handlers;
  int missed = 0;
  for (long long t : commits) {
    double worst = -1;
    for (const WindowProbe* w : {&probe2, &probe1}) {
      auto it = std::find_if(w->refreshes.begin(), w->refreshes.end(),
                             [t](const WindowProbe::Refresh& r) { return r.startNs >= t; });
      if (it == w->refreshes.end() || it->paintNs == 0) {
        worst = -1;
        break;
      }
      worst = std::max(worst, static_cast<double>(it->paintNs - t) / 1e6);
      handlers.push_back(static_cast<double>(it->endNs - it->startNs) / 1e6);
    }
    if (worst < 0) ++missed;
    else latencies.push_back(worst);
  }
  const double changes = static_cast<double>(commits.size());
  std::printf("client_cpu_per_window_ms=%f\n", changes > 0 ? cpu / changes / 2 : 0);
  // The steady state: from the first change announced once both indexes
  // were made, the CPU time of the changes after it (that change's own
  // patch may fall on either side of its announcement: it is counted in
  // the time but not among the changes).
  const auto built = std::find(builtAtChange.begin(), builtAtChange.end(), true);
  const auto first = static_cast<std::size_t>(built - builtAtChange.begin());
  const double steadyChanges = built == builtAtChange.end() ? 0 : changes - static_cast<double>(first) - 1;
  std::printf("steady_changes=%f\n", steadyChanges);
  std::printf("steady_cpu_per_window_ms=%f\n",
              steadyChanges > 0 ? (CpuMs() - cpuAtChange[first]) / steadyChanges / 2 : -1);
  const int builds = platform_internal::KeyIndexBuilds() - buildsBefore;
  std::printf("index_builds=%d\n", builds);
  std::printf("index_build_ms=%f\n", builds > 0 ? (platform_internal::KeyIndexBuildCpuMs() - buildMsBefore) / builds : -1);
  std::printf("idle_cpu_per_window_ms=%f\n", idleRate * wallMs / std::max(1.0, changes) / 2);
  std::printf("listed_painted_ms=%f\n", latencies.empty() ? -1 : Median(latencies));
  std::printf("listed_painted_max_ms=%f\n", latencies.empty() ? -1 : *std::max_element(latencies.begin(), latencies.end()));
  std::printf("window_patch_ms=%f\n", handlers.empty() ? -1 : Median(handlers));
  std::printf("missed=%d\n", missed);
  std::printf("patches=%d\nfull_reads=%d\n", probe2.patches + probe1.patches, probe2.fullReads + probe1.fullReads);
  std::printf("correct=%d\n", Form2->ListBox1->Items().Count() == rows && Form1->ListBox1->Items().Count() == rows);
  if (!probe2.note.empty()) std::fprintf(stderr, "feed_bench: a window read whole: %s\n", probe2.note.c_str());
  std::fflush(stdout);
  return 0;
}

// A window's own Add, Update and Delete, each from the click until the
// list is current and painted.
int RunOwnCase(int argc, char** argv) {
  const int rows = std::atoi(std::getenv("VORNIK_BENCH_ROWS"));
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;
  VornikpCreateForms();
  Form2->Show();
  QListView* view = ListViewOf("Vesk's SQL Demo 1");
  if (!view) return 3;
  while (Form2->ListBox1->Items().Count() != rows) Pump(5);
  Pump(300);
  WindowProbe probe(*Form2->FillListBox, view);
  std::vector<double> toPatched, selecting;
  auto timed = [&](TButton* button) {
    Pump(300);
    probe.refreshes.push_back({NowNs(), 0});
    probe.refreshes.back().paintNs = 0;
    const long long t = NowNs();
    Testing::Click(*button);
    const long long clicked = NowNs();
    // The paint that follows the click (none when nothing changed on screen).
    probe.refreshes.back().paintNs = 0;
    const auto wait = Clock::now();
    while (probe.refreshes.back().paintNs == 0 && MsSince(wait) < 1000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    const long long end = probe.refreshes.back().paintNs ? probe.refreshes.back().paintNs : clicked;
    // Up to the after-open handler: the statement, the log, the keyed
    // read and the steps of the rows, the model and the view's reaction;
    // the handler: the selection, the view's scroll to it, the shown row.
    toPatched.push_back(static_cast<double>(probe.openStartNs - t) / 1e6);
    selecting.push_back(static_cast<double>(probe.openEndNs - probe.openStartNs) / 1e6);
    return static_cast<double>(end - t) / 1e6;
  };
  Testing::Click(*Form2->NewCancel);
  Testing::TypeText(*Form2->Edit2, "OWN-1");
  Testing::TypeText(*Form2->Edit3, "mmmm own row");
  const double addMs = timed(Form2->AddUpdate);
  const bool added = Form2->ListBox1->Items().Count() == rows + 1;
  Testing::Click(*Form2->NewCancel);
  Pump(300);
  Testing::ClickItem(*Form2->ListBox1, rows / 2);
  Testing::TypeText(*Form2->Edit3, "");
  Testing::TypeText(*Form2->Edit3, "zzzz moved by its own window");
  const double updateMs = timed(Form2->AddUpdate);
  Testing::ClickItem(*Form2->ListBox1, rows / 3);
  const double deleteMs = timed(Form2->Delete);
  const bool deleted = Form2->ListBox1->Items().Count() == rows;
  std::printf("own_add_ms=%f\nown_update_ms=%f\nown_delete_ms=%f\n", addMs, updateMs, deleteMs);
  std::printf("own_to_patched_ms=%f\nown_selecting_ms=%f\n", Median(toPatched), Median(selecting));
  std::printf("own_patches=%d\nown_full_reads=%d\nown_correct=%d\n", probe.patches, probe.fullReads, added && deleted);
  if (!probe.note.empty()) std::fprintf(stderr, "feed_bench: the window read whole: %s\n", probe.note.c_str());
  return 0;
}

// ---- the parent ----

struct Child {
  pid_t pid = 0;
  int in = -1, out = -1;
};

Child Spawn(const char* name) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) Die("no /proc/self/exe");
  self[length] = '\0';
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) Die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  char* args[] = {self, const_cast<char*>("--case"), const_cast<char*>(name), nullptr};
  Child c;
  if (posix_spawn(&c.pid, self, &actions, nullptr, args, environ) != 0) Die("cannot start a child");
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  c.in = toChild[1];
  c.out = fromChild[0];
  return c;
}

std::string ReadLine(int fd) {
  std::string line;
  char ch;
  while (read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

std::map<std::string, double> Finish(Child& c) {
  close(c.in);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(c.out, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(c.out);
  int status = 0;
  waitpid(c.pid, &status, 0);
  std::map<std::string, double> values;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("a child failed with status " + std::to_string(status));
  for (std::size_t pos = 0; pos < out.size();) {
    std::size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(pos, end - pos);
    if (const std::size_t eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = std::atof(line.c_str() + eq + 1);
    pos = end + 1;
  }
  return values;
}

struct Settings {
  int programs = 3, changes = 20, intervalMs = 500;
};

void Line(const std::string& name, double value, const char* unit, const std::string& floorName, double floor) {
  std::printf("%s: %.3f %s (floor %s: %.3f %s)\n", name.c_str(), value, unit, floorName.c_str(), floor, unit);
}

void RunSize(const std::string& engine, int rows, const Settings& s, const std::string& label) {
  setenv("VORNIK_BENCH_ROWS", std::to_string(rows).c_str(), 1);
  const bool pg = engine == "PostgreSQL";
  Writer writer(engine);
  std::mt19937 random(static_cast<unsigned>(rows));

  // Floors: a keyed read of one row, and its server CPU.
  const int reads = 500;
  const double serverBefore = pg ? ServerCpuMs(0) : 0;
  const auto readStart = Clock::now();
  for (int i = 0; i < reads; ++i) writer.KeyedRead(1 + static_cast<int>(random() % static_cast<unsigned>(rows)));
  const double keyedMs = MsSince(readStart) / reads;
  const double keyedServerMs = pg ? (ServerCpuMs(0) - serverBefore) / reads : 0;

  // What the log triggers add to a single-row change.
  const TriggerCost triggers = MeasureTriggers([&](const std::string& sql) { writer.Exec(sql); }, pg, rows, 9, 200);
  const double triggerMs = triggers.with, bareMs = triggers.without;
  // The same on a server that writes each commit to disk.
  TriggerCost durable;
  if (pg) {
    DurableServer server;
    if (server.Started()) {
      const std::string name = std::string(std::getenv("VORNIK_BENCH_PGDB")) + "_durable";
      PGconn* admin = PgConnect("postgres", server.Settings());
      PgExec(admin, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
      PQfinish(admin);
      PGconn* c = PgConnect(name, server.Settings());
      for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript, "postgresql")) PgExec(c, statement);
      PgExec(c, "ALTER TABLE Table1 DISABLE TRIGGER USER");
      PgExec(c, "INSERT INTO Table1 SELECT i, 'C' || i, md5(i::text) FROM generate_series(7, " + std::to_string(rows) + ") AS i");
      PgExec(c, "ALTER TABLE Table1 ENABLE TRIGGER USER");
      PgExec(c, "DELETE FROM vornik_change_log");
      PgExec(c, "VACUUM ANALYZE");
      durable = MeasureTriggers([&](const std::string& sql) { PgExec(c, sql); }, true, rows, 9, 100);
      PQfinish(c);
    } else {
      std::printf("PostgreSQL_durable: not measured (no second cluster could be made)\n");
    }
  }

  // A window's own changes.
  Child own = Spawn("own");
  auto o = Finish(own);

  // Other users' changes while the programs watch.
  std::vector<Child> watchers;
  for (int i = 0; i < s.programs; ++i) watchers.push_back(Spawn("watch"));
  for (Child& c : watchers)
    if (ReadLine(c.out) != "ready") Die("a watching program did not start");
  // On PostgreSQL until the programs' backends have reported the
  // statements of their start.
  std::this_thread::sleep_for(std::chrono::milliseconds(pg ? 11000 : 3500));
  const double serverStart = pg ? ServerCpuMs(writer.Backend()) : 0;
  // The same with the writer's backend: the change itself and its log
  // entry, for the whole server's cost of a change.
  const double serverTotalStart = pg ? ServerCpuMs(0) : 0;
  const double transactionsStart = pg ? PgTransactions(writer.Pg()) : 0;
  for (int i = 0; i < s.changes; ++i) {
    // A moving update: the row goes elsewhere in the list's order.
    writer.Exec("UPDATE Table1 SET DESCRIPTION = '" + std::string(1, static_cast<char>('A' + random() % 26)) +
                "bench move " + std::to_string(i) + "' WHERE SEQNUM = " +
                std::to_string(1 + static_cast<int>(random() % static_cast<unsigned>(rows))));
    const std::string line = "change " + std::to_string(NowNs()) + "\n";
    for (Child& c : watchers)
      if (write(c.in, line.data(), line.size()) < 0) Die("a watching program ended");
    std::this_thread::sleep_for(std::chrono::milliseconds(s.intervalMs));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double serverMs = pg ? ServerCpuMs(writer.Backend()) - serverStart : 0;
  const double serverTotalMs = pg ? ServerCpuMs(0) - serverTotalStart : 0;
  std::vector<double> cpu, idle, latency, latencyMax, patch, steady, build;
  double steadyChanges = 1e9, builds = 0;
  double patches = 0, fullReads = 0, missed = 0, correct = 1;
  for (Child& c : watchers) {
    const std::string end = "end\n";
    if (write(c.in, end.data(), end.size()) < 0) Die("a watching program ended");
    auto w = Finish(c);
    cpu.push_back(w["client_cpu_per_window_ms"]);
    idle.push_back(w["idle_cpu_per_window_ms"]);
    latency.push_back(w["listed_painted_ms"]);
    latencyMax.push_back(w["listed_painted_max_ms"]);
    patch.push_back(w["window_patch_ms"]);
    steady.push_back(w["steady_cpu_per_window_ms"]);
    steadyChanges = std::min(steadyChanges, w["steady_changes"]);
    build.push_back(w["index_build_ms"]);
    builds += w["index_builds"];
    patches += w["patches"];
    fullReads += w["full_reads"];
    missed += w["missed"];
    correct = std::min(correct, w["correct"]);
  }
  // The programs' statements, reported as their backends ended: all but
  // the writer's changes, its first count and its flush before the last.
  if (pg) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const double statements = pg ? PgTransactions(writer.Pg()) - transactionsStart - s.changes - 2 : 0;
  const std::string at = engine + "_" + label;
  std::printf("%s_programs: %d (two windows each), %d changes %d ms apart; patched %g, read whole %g, missed %g, "
              "lists of the right size %s\n",
              at.c_str(), s.programs, s.changes, s.intervalMs, patches, fullReads, missed, correct ? "yes" : "no");
  const double clientCpu = Median(cpu), listed = Median(latency), worst = *std::max_element(latencyMax.begin(), latencyMax.end());
  Line(at + "_client_cpu_per_window", clientCpu, "ms", "keyed_read", keyedMs);
  std::printf("%s_idle_cpu_per_window_and_interval: %.3f ms (the same time with no change; included above)\n",
              at.c_str(), Median(idle));
  Line(at + "_window_patch", Median(patch), "ms", "keyed_read", keyedMs);
  // Of the whole run's client CPU above: each window's one key index
  // build (from its second patch on, off the main thread), and the CPU
  // per window and change after both of a program's builds.
  Line(at + "_index_build", Median(build), "ms", "keyed_read", keyedMs);
  std::printf("%s_index_builds: %g (two a program: one a window, once; included above)\n", at.c_str(), builds);
  Line(at + "_client_cpu_per_window_steady", Median(steady), "ms", "keyed_read", keyedMs);
  std::printf("%s_client_cpu_per_window_steady_changes: %g (the changes after the builds, fewest of a program)\n",
              at.c_str(), steadyChanges);
  Line(at + "_listed_and_painted_median", listed, "ms", "keyed_read", keyedMs);
  Line(at + "_listed_and_painted_worst", worst, "ms", "keyed_read", keyedMs);
  Goal(at + "_client_cpu_per_window", clientCpu, "ms", 5, clientCpu <= 5);
  Goal(at + "_listed_and_painted", worst, "ms", 200, worst >= 0 && worst <= 200);
  if (pg) {
    const double perProgram = serverMs / s.changes / s.programs;
    Line(at + "_server_cpu_per_program", perProgram, "ms", "keyed_read_server_cpu", keyedServerMs);
    // Counted in ticks, each backend's count may be short by one tick at
    // either end of the run: the figure is as precise as that over the
    // changes (more changes, a finer figure).
    const double tickMs = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("%s_server_cpu_per_program_within: %.3f ms (%s)\n", at.c_str(),
                serverCpuInTicks ? tickMs / s.changes : 0.0,
                serverCpuInTicks ? "backends' CPU in clock ticks, /proc/PID/stat" : "backends' CPU in ns, /proc/PID/schedstat");
    Line(at + "_server_cpu_per_change", serverMs / s.changes, "ms", "keyed_read_server_cpu", keyedServerMs * s.programs * 2);
    std::printf("%s_statements_per_program_and_change: %.2f (floor: 1, the keyed read of the changed row)\n", at.c_str(),
                statements / s.changes / s.programs);
    Goal(at + "_server_cpu_per_program", perProgram, "ms", 2, perProgram <= 2);
    const double totalPerChange = serverTotalMs / s.changes;
    Line(at + "_server_cpu_per_change_with_the_writer", totalPerChange, "ms", "keyed_read_server_cpu",
         keyedServerMs * (s.programs * 2 + 1));
    if (s.programs >= 20) Goal(at + "_server_cpu_per_change", totalPerChange, "ms", 50, totalPerChange <= 50);
  }
  Line(at + "_own_add", o["own_add_ms"], "ms", "keyed_read", keyedMs);
  Line(at + "_own_update", o["own_update_ms"], "ms", "keyed_read", keyedMs);
  Line(at + "_own_delete", o["own_delete_ms"], "ms", "keyed_read", keyedMs);
  std::printf("%s_own_change_up_to_the_patched_list: %.3f ms; then selecting and showing the row: %.3f ms\n",
              at.c_str(), o["own_to_patched_ms"], o["own_selecting_ms"]);
  std::printf("%s_own_changes: patched %g, read whole %g, right count %s\n", at.c_str(), o["own_patches"],
              o["own_full_reads"], o["own_correct"] ? "yes" : "no");
  const double ownWorst = std::max({o["own_add_ms"], o["own_update_ms"], o["own_delete_ms"]});
  Goal(at + "_own_change_list_current", ownWorst, "ms", 30, ownWorst <= 30);
  Line(at + "_change_with_log_triggers", triggerMs, "ms", "without_log_triggers", bareMs);
  const double share = (triggerMs - bareMs) / bareMs * 100;
  Goal(at + "_log_triggers_cost", share, "%", 5, share <= 5);
  if (durable.without > 0) {
    Line(at + "_durable_change_with_log_triggers", durable.with, "ms", "without_log_triggers", durable.without);
    const double durableShare = (durable.with - durable.without) / durable.without * 100;
    Goal(at + "_durable_log_triggers_cost", durableShare, "%", 5, durableShare <= 5);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::strcmp(argv[2], "watch") == 0) return RunWatcher(argc, argv);
    if (std::strcmp(argv[2], "own") == 0) return RunOwnCase(argc, argv);
    return 2;
  }
  std::vector<int> sizes = {10000, 1000000};
  Settings settings;
  bool crowd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--all") {
      sizes = {10000, 1000000, 3000000};
    } else if (a == "--rows" && i + 1 < argc) {
      sizes = bench::ParseSizes(argv[++i]);
    } else if (a == "--programs" && i + 1 < argc) {
      settings.programs = std::atoi(argv[++i]);
    } else if (a == "--changes" && i + 1 < argc) {
      settings.changes = std::atoi(argv[++i]);
    } else if (a == "--interval" && i + 1 < argc) {
      settings.intervalMs = std::atoi(argv[++i]);
    } else if (a == "--crowd") {
      crowd = true;
    } else {
      std::fprintf(stderr, "usage: feed_bench [--rows N[,N...]] [--all] [--programs P] [--changes C] [--interval MS] [--crowd]\n");
      return 2;
    }
  }
  vornik_test::TempFolder home = bench::TemporaryHome("vornik-feed-bench");
  const std::string root = home.String();
  const std::string file = root + "/table1.sqlite";
  setenv("VORNIK_BENCH_DB", file.c_str(), 1);
  const std::string sqliteAliases = root + "/sqlite.ini";
  std::ofstream(sqliteAliases) << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << file << "\"\n";
  const char* pg = std::getenv("VORNIK_TEST_PG");
  const std::string pgName = "vornik_feed_bench_" + std::to_string(getpid());
  const std::string pgAliases = root + "/pg.ini";
  if (pg && *pg) {
    std::ofstream(pgAliases) << bench::PgAliasSection("TEST_DB", pg, pgName);
    setenv("VORNIK_BENCH_PGDB", pgName.c_str(), 1);
  } else {
    std::printf("PostgreSQL: not measured (VORNIK_TEST_PG names no server)\n");
  }
  auto label = [](int rows) { return rows >= 1000000 ? std::to_string(rows / 1000000) + "M" : std::to_string(rows / 1000) + "k"; };
  for (int rows : sizes) {
    const auto t = Clock::now();
    MakeSqliteDatabase(file, rows);
    setenv("VORNIK_ALIASES", sqliteAliases.c_str(), 1);
    RunSize("SQLite", rows, settings, label(rows));
    if (pg && *pg) {
      MakePgDatabase(pgName, rows);
      setenv("VORNIK_ALIASES", pgAliases.c_str(), 1);
      RunSize("PostgreSQL", rows, settings, label(rows));
    }
    std::printf("size_%s_seconds: %.0f s\n", label(rows).c_str(), MsSince(t) / 1000);
  }
  if (crowd && pg && *pg) {
    MakePgDatabase(pgName, 1000000);
    setenv("VORNIK_ALIASES", pgAliases.c_str(), 1);
    RunSize("PostgreSQL", 1000000, Settings{20, 60, 1000}, "1M_crowd");
  }
  if (pg && *pg) DropPgDatabase(pgName);
  return 0;
}
