// Programs pressing Add at the same time: each of N child processes (this
// program with "--adds <folder> <name> <programs> <adds>") starts the
// program's windows on the same database and adds M rows through the main
// window's Add, from an empty Table1, all at once. Then the rows are
// counted. On SQLite, on PostgreSQL when VORNIK_TEST_PG names a server
// (scripts/pg-test-server.sh sets it; without it the PostgreSQL runs are
// skipped, and said so), and through pgbouncer pooling sessions and
// pooling transactions when VORNIK_TEST_PGBOUNCER_SESSION and
// _TRANSACTION name them.
//
//   adds_bench [--programs N] [--adds M] [--modes sqlite,postgresql,...]
//
// (2 programs of 1,000 Adds by default; the modes are sqlite, postgresql,
// pgbouncer-session, pgbouncer-transaction and promotion, all by default.)
//
// The promotion mode starts the programs on a streaming standby
// (VORNIK_TEST_PG_PROMOTABLE, made anew with VORNIK_TEST_PG_PROMOTE_CTL
// reset), where every Add is refused, and promotes it as the programs
// begin to add: each program presses Add again every 50 ms until one is
// stored, and then adds the rest. It gives the time from the promotion
// until each program's first stored Add, next to its floor, the time that
// the promotion itself takes.
//
// At the end every program waits until its other window (which added
// nothing) lists every row, 30 seconds at most: the untouched windows that
// are current.
//
// Output: per mode the statements sent (the tries, repeats and fallback
// inserts included), the failed Adds, the rows lost and stored twice, the
// keys, the untouched windows current at the end, the time until writes
// work after a promotion, and the server connections per program while
// the programs ran, one
// line a figure ("name: value unit"), and one line a goal ("goal name:
// measured, target, met|missed"); last a table of the modes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Paramsql.h"
#include "Vornik.h"
#include "SampleDatabase.h"
#include "VornikpMain.h"
#include "bench/BenchSupport.h"
#include "platform/Testing.h"
#include "platform/Platform.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int kAddsPerProgram = 1000;
int kPrograms = 2;

// What one mode's run gave, for the closing table.
struct Outcome {
  std::string mode;
  long failed = -1, lost = -1, twice = -1;
  double connections = -1;
  long current = -1;      // untouched windows current at the end
  double promotedMs = -1;  // the slowest program's first write after a promotion
};
std::vector<Outcome> outcomes;

// One statement through a connection of its own.
void Run(const std::string& alias, const std::string& sql) {
  TDatabase database(nullptr);
  database.SetAliasName(alias);
  database.SetDatabaseName("BENCH-SETUP");
  database.SetLoginPrompt(false);
  TQuery query(nullptr);
  query.SetDatabaseName("BENCH-SETUP");
  query.SQL().Add(sql);
  query.ExecSQL();
}

std::vector<std::string> Row(const std::string& alias, const std::string& select) {
  TDatabase database(nullptr);
  database.SetAliasName(alias);
  database.SetDatabaseName("BENCH-READ");
  database.SetLoginPrompt(false);
  TQuery query(nullptr);
  query.SetDatabaseName("BENCH-READ");
  query.SQL().Add(select);
  query.Open();
  std::vector<std::string> row;
  for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Fields(i).AsString());
  return row;
}

// The alias file of one engine's run, with TEST_DB on an empty Table1, and
// the name of a PostgreSQL database to drop afterwards. Returns false when
// the engine is not there.
// The host and port words of a libpq connection text ("host=... port=...
// user=... dbname=..."), without dbname.
std::string ServerWords(const char* server) {
  std::string options;
  std::istringstream words(server);
  for (std::string word; words >> word;)
    if (word.rfind("dbname=", 0) != 0) options += (options.empty() ? "" : " ") + word;
  return options;
}

// The variable that names the pooler of a mode, or nullptr for a mode
// without one.
const char* PoolerVariable(const std::string& mode) {
  if (mode == "pgbouncer-session") return "VORNIK_TEST_PGBOUNCER_SESSION";
  if (mode == "pgbouncer-transaction") return "VORNIK_TEST_PGBOUNCER_TRANSACTION";
  if (mode == "promotion") return "VORNIK_TEST_PG_PROMOTABLE";
  return nullptr;
}

// The standby's program (pg-test-server.sh's promote-ctl), run with
// "reset" or "promote"; true when it succeeded.
bool PromoteCtl(const char* what) {
  const char* ctl = std::getenv("VORNIK_TEST_PG_PROMOTE_CTL");
  if (!ctl || !*ctl) return false;
  return std::system((std::string("'") + ctl + "' " + what).c_str()) == 0;
}

// Waits until the standby that `alias` names has replayed the database to
// its empty Table1 (the sample rows made and deleted again); false after
// 30 s. A promotion ends the replay where it is.
bool Replayed(const std::string& alias) {
  const auto start = bench::Clock::now();
  while (bench::MsSince(start) < 30000) {
    try {
      if (Row(alias, "select count(*) from Table1").at(0) == "0") return true;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool MakeDatabase(const std::string& mode, const fs::path& folder, std::string& made) {
  if (mode == "promotion") {
    const char* ctl = std::getenv("VORNIK_TEST_PG_PROMOTE_CTL");
    if (!ctl || !*ctl || !std::getenv("VORNIK_TEST_PG")) return false;
  }
  const std::string engine = mode == "sqlite" ? "sqlite" : "postgresql";
  fs::create_directories(folder);
  const std::string aliases = (folder / "aliases.ini").string();
  setenv("VORNIK_ALIASES", aliases.c_str(), 1);
  std::ofstream file(aliases);
  if (engine == "sqlite") {
    std::ofstream(folder / "adds.sqlite").flush();
    file << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << (folder / "adds.sqlite").string() << "\"\n";
  } else {
    const char* server = std::getenv("VORNIK_TEST_PG");
    if (!server || !*server) return false;
    const char* poolerVariable = PoolerVariable(mode);
    const char* pooler = poolerVariable ? std::getenv(poolerVariable) : server;
    if (!pooler || !*pooler) return false;
    // "host=... port=... user=... dbname=..." as libpq's options, with the
    // database of each section in front of them; the programs reach it
    // through the pooler, the benchmark itself the server.
    const std::string name = "vornik_adds_" + std::to_string(getpid()) + "_" + std::to_string(outcomes.size());
    made = name;
    file << "[BENCH_ADMIN]\ndriver = postgresql\ndatabase = postgres\noptions = \"" << ServerWords(server) << "\"\n"
         << "[BENCH_DIRECT]\ndriver = postgresql\ndatabase = " << name << "\noptions = \"" << ServerWords(server)
         << "\"\n"
         << "[TEST_DB]\ndriver = postgresql\ndatabase = " << name << "\noptions = \"" << ServerWords(pooler) << "\"\n";
    file.close();
    Run("BENCH_ADMIN", "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript, engine)) Run("BENCH_DIRECT", statement);
    Run("BENCH_DIRECT", "DELETE FROM Table1");
    // The standby is to replay the database before the programs start on
    // it; once promoted, its rows are counted there.
    if (mode == "promotion" && !Replayed("TEST_DB")) bench::Die("the standby did not replay the database in 30 s");
    return true;
  }
  file.close();
  for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript, engine)) Run("TEST_DB", statement);
  Run("TEST_DB", "DELETE FROM Table1");
  return true;
}

// The steady clock's count, which every process of the machine shares.
long long Ticks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(bench::Clock::now().time_since_epoch()).count();
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

// A child: the windows as the program starts them, then, once every child
// is ready, its Adds through the main window; then, once the benchmark has
// counted the rows, the wait until the other window lists them all.
// Prints tries=, failures=, current= (1 when that window was current in
// time) and, after a promotion, promoted_us= (from the promotion to the
// first stored Add, in microseconds).
int RunAdds(int argc, char** argv, const fs::path& folder, const std::string& name) {
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;  // a failed Add shows a box
  VornikpCreateForms();
  Form2->NewCancelClick(Form2);
  std::ofstream(folder / ("ready-" + name)).flush();
  const auto start = bench::Clock::now();
  for (int i = 1; i <= kPrograms; ++i)
    while (!fs::exists(folder / ("ready-" + std::to_string(i))) && bench::MsSince(start) < 120000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The benchmark counts the server connections meanwhile.
  while (!fs::exists(folder / "go") && bench::MsSince(start) < 120000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const char* modeVariable = std::getenv("VORNIK_ADDS_MODE");
  const bool promotion = modeVariable && std::string(modeVariable) == "promotion";
  long tries = 0;
  double promotedMs = -1;
  if (promotion) {
    // The standby refuses every Add until it is promoted: tried again
    // every 50 ms, a minute at most; those refusals are not failures.
    const long long promotedAt = std::atoll(FileText(folder / "go").c_str());
    while (Ticks() - promotedAt < 60'000'000'000LL) {
      const std::size_t before = boxes.boxes.size();
      Form2->Edit2->SetText(name + "-0");
      Form2->Edit3->SetText("Added by program " + name);
      Form2->AddUpdateClick(Form2);
      tries += Form2->Tries();
      if (boxes.boxes.size() == before) {
        promotedMs = static_cast<double>(Ticks() - promotedAt) / 1e6;
        break;
      }
      Testing::WaitUntil([] { return false; }, 50);
    }
    boxes.boxes.clear();
  }
  for (int i = promotion ? 1 : 0; i < kAddsPerProgram && (!promotion || promotedMs >= 0); ++i) {
    Form2->Edit2->SetText(name + "-" + std::to_string(i));
    Form2->Edit3->SetText("Added by program " + name);
    Form2->AddUpdateClick(Form2);
    tries += Form2->Tries();
  }
  const std::size_t failures = promotion && promotedMs < 0 ? kAddsPerProgram : boxes.boxes.size();
  std::ofstream(folder / ("added-" + name)).flush();
  // The rows that the benchmark counted once every program had added.
  while (!fs::exists(folder / "end") && bench::MsSince(start) < 900000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int rows = std::atoi(FileText(folder / "end").c_str());
  const bool current = Testing::WaitUntil([&] { return Form1->ListBox1->Items().Count() == rows; }, 30000);
  std::printf("tries=%ld\nfailures=%zu\ncurrent=%d\n", tries, failures, current ? 1 : 0);
  if (promotedMs >= 0) std::printf("promoted_us=%ld\n", static_cast<long>(promotedMs * 1000));
  // What each failed Add said, on its first line.
  for (const auto& box : boxes.boxes) std::printf("box=%s\n", box.text.substr(0, box.text.find('\n')).c_str());
  delete Form1;
  delete Form2;
  return 0;
}

// Starts a child with "--adds folder name"; its standard output goes to
// folder/out-name.
pid_t Spawn(const fs::path& folder, const std::string& name) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) bench::Die("cannot find this program");
  self[length] = '\0';
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = (folder / ("out-" + name)).string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string folderText = folder.string();
  std::string nameText = name;
  std::string programsText = std::to_string(kPrograms), addsText = std::to_string(kAddsPerProgram);
  char* args[] = {self,           const_cast<char*>("--adds"), folderText.data(), nameText.data(),
                  programsText.data(), addsText.data(),        nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, &actions, nullptr, args, environ) != 0) bench::Die("cannot start a child");
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

long Figure(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

// The server connections to the database `name`, as the server counts
// them.
long ServerConnections(const std::string& name) {
  return std::atol(
      Row("BENCH_ADMIN", "select count(*) from pg_stat_activity where datname = '" + name + "'").at(0).c_str());
}

void RunMode(const std::string& mode, const fs::path& root) {
  const fs::path folder = root / mode;
  const bool promotion = mode == "promotion";
  // One run at a time promotes the standby, in any program (the tests
  // take the same lock); it is made anew first.
  int lock = -1;
  if (promotion) {
    const char* ctl = std::getenv("VORNIK_TEST_PG_PROMOTE_CTL");
    if (ctl && *ctl) {
      lock = open(ctl, O_RDONLY | O_CLOEXEC);
      if (lock < 0 || flock(lock, LOCK_EX) != 0) bench::Die("cannot lock the standby's program");
      if (!PromoteCtl("reset")) bench::Die("the standby could not be made anew");
    }
  }
  std::string made;
  if (!MakeDatabase(mode, folder, made)) {
    std::printf("%s: skipped, %s names no server (scripts/pg-test-server.sh sets it)\n", mode.c_str(),
                PoolerVariable(mode) ? PoolerVariable(mode) : "VORNIK_TEST_PG");
    if (lock >= 0) close(lock);
    return;
  }
  setenv("VORNIK_ADDS_MODE", mode.c_str(), 1);
  const auto start = bench::Clock::now();
  std::vector<pid_t> children;
  for (int i = 1; i <= kPrograms; ++i) children.push_back(Spawn(folder, std::to_string(i)));
  // Once every program has its windows open: their server connections.
  long connections = -1;
  for (int i = 1; i <= kPrograms; ++i)
    while (!fs::exists(folder / ("ready-" + std::to_string(i))) && bench::MsSince(start) < 120000)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!made.empty() && !promotion) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the listeners connect meanwhile
    connections = ServerConnections(made);
  }
  // The programs begin to add as the promotion begins (the file comes
  // whole, with the time in it).
  std::ofstream(folder / "go.part") << Ticks() << "\n";
  fs::rename(folder / "go.part", folder / "go");
  const auto adding = bench::Clock::now();
  double promoteMs = -1;
  if (promotion) {
    if (!PromoteCtl("promote")) bench::Die("the standby could not be promoted");
    promoteMs = bench::MsSince(adding);
  }
  // Once every program has added (or ended): the rows, for the programs'
  // other windows to list.
  std::vector<bool> ended(children.size(), false);
  std::vector<int> statuses(children.size(), 0);
  for (std::size_t i = 0; i < children.size(); ++i) {
    const fs::path added = folder / ("added-" + std::to_string(i + 1));
    while (!fs::exists(added) && !ended[i]) {
      ended[i] = waitpid(children[i], &statuses[i], WNOHANG) == children[i];
      if (!ended[i]) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const double seconds = bench::MsSince(adding) / 1000;
  const std::string reader = made.empty() || promotion ? "TEST_DB" : "BENCH_DIRECT";
  const std::vector<std::string> keys =
      Row(reader, "select count(*), count(distinct SEQNUM), min(SEQNUM), max(SEQNUM), count(distinct CODE) from Table1");
  std::ofstream(folder / "end.part") << keys[0] << "\n";
  fs::rename(folder / "end.part", folder / "end");
  long tries = 0, failures = 0, finished = 0, current = 0;
  std::vector<double> promotedMs;
  std::map<std::string, int> said;  // the failed Adds' messages, with how many said each
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = statuses[i];
    if (!ended[i]) waitpid(children[i], &status, 0);
    const fs::path out = folder / ("out-" + std::to_string(i + 1));
    const long t = Figure(out, "tries"), f = Figure(out, "failures");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || t < 0 || f < 0) continue;
    ++finished;
    tries += t;
    failures += f;
    if (Figure(out, "current") == 1) ++current;
    if (const long us = Figure(out, "promoted_us"); us >= 0) promotedMs.push_back(static_cast<double>(us) / 1000);
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("box=", 0) == 0) ++said[line.substr(4)];
  }
  const long rows = std::atol(keys[0].c_str()), distinct = std::atol(keys[1].c_str());
  const long first = std::atol(keys[2].c_str()), last = std::atol(keys[3].c_str());
  const long codes = std::atol(keys[4].c_str());
  const long adds = static_cast<long>(kPrograms) * kAddsPerProgram;
  // Each Add types a code of its own: an Add that said nothing and stored
  // nothing is lost, one stored under two keys is stored twice.
  const long twice = rows - codes, lost = adds - failures - codes;
  const char* e = mode.c_str();
  const bool complete = finished == kPrograms;
  std::printf("%s adds: %ld adds by %d programs at once\n", e, adds, kPrograms);
  std::printf("%s programs that ran to the end: %ld programs\n", e, finished);
  std::printf("%s time: %.1f s\n", e, seconds);
  std::printf("%s tries: %ld statements\n", e, tries);
  std::printf("%s failed adds: %ld adds\n", e, failures);
  for (const auto& [text, count] : said) std::printf("%s failed add said (%d times): %s\n", e, count, text.c_str());
  std::printf("%s rows: %ld rows\n", e, rows);
  std::printf("%s rows lost: %ld rows\n", e, lost);
  std::printf("%s rows stored twice: %ld rows\n", e, twice);
  std::printf("%s keys: %ld to %ld, %ld distinct\n", e, first, last, distinct);
  std::printf("%s untouched windows current at the end: %ld windows of %d\n", e, current, kPrograms);
  const double perProgram = connections < 0 ? -1 : static_cast<double>(connections) / kPrograms;
  if (connections >= 0) std::printf("%s server connections: %.2f per program\n", e, perProgram);
  double slowest = -1;
  if (promotion) {
    // The floor: the promotion itself, until the server takes changes.
    std::printf("%s promotion (floor): %.0f ms\n", e, promoteMs);
    if (!promotedMs.empty()) {
      slowest = *std::max_element(promotedMs.begin(), promotedMs.end());
      std::printf("%s writes work after the promotion, median program: %.0f ms\n", e, bench::Median(promotedMs));
      std::printf("%s writes work after the promotion, slowest program: %.0f ms\n", e, slowest);
    }
    bench::Goal(mode + " programs that write after the promotion", static_cast<double>(promotedMs.size()),
                "programs", std::to_string(kPrograms) + " programs",
                promotedMs.size() == static_cast<std::size_t>(kPrograms));
  }
  bench::Goal(mode + " failed adds", static_cast<double>(failures), "adds", "0 adds", complete && failures == 0);
  bench::Goal(mode + " rows lost", static_cast<double>(lost), "rows", "0 rows", complete && lost == 0);
  bench::Goal(mode + " rows stored twice", static_cast<double>(twice), "rows", "0 rows", twice == 0);
  bench::Goal(mode + " rows", static_cast<double>(rows), "rows", std::to_string(adds) + " rows", rows == adds);
  const bool sequence = rows == adds && distinct == rows && first == 1 && last == rows;
  bench::Goal(mode + " keys 1..n without a duplicate", static_cast<double>(distinct), "distinct keys",
              "1.." + std::to_string(adds), sequence);
  bench::Goal(mode + " untouched windows current", static_cast<double>(current), "windows",
              std::to_string(kPrograms) + " windows", current == kPrograms);
  outcomes.push_back({mode, complete ? failures : -1, lost, twice, perProgram, complete ? current : -1, slowest});
  if (!made.empty()) Run("BENCH_ADMIN", "DROP DATABASE IF EXISTS " + made + " WITH (FORCE)");
  if (lock >= 0) close(lock);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 6 && std::string(argv[1]) == "--adds") {
    kPrograms = std::atoi(argv[4]);
    kAddsPerProgram = std::atoi(argv[5]);
    return RunAdds(argc, argv, argv[2], argv[3]);
  }
  std::vector<std::string> modes = {"sqlite", "postgresql", "pgbouncer-session", "pgbouncer-transaction",
                                    "promotion"};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--programs") kPrograms = std::atoi(argv[i + 1]);
    else if (option == "--adds") kAddsPerProgram = std::atoi(argv[i + 1]);
    else if (option == "--modes") {
      modes.clear();
      std::istringstream list(argv[i + 1]);
      for (std::string mode; std::getline(list, mode, ',');) modes.push_back(mode);
    } else {
      bench::Die("usage: adds_bench [--programs N] [--adds M] [--modes sqlite,postgresql,pgbouncer-session,"
                 "pgbouncer-transaction,promotion]");
    }
  }
  if (kPrograms < 1 || kAddsPerProgram < 1) bench::Die("--programs and --adds take a number above 0");

  // The benchmark's own folders, never the user's.
  const vornik_test::TempFolder home = bench::TemporaryHome("vornik-adds");
  const fs::path& root = home.Path();
  {
    TApplication app(argc, argv);
    for (const std::string& mode : modes) RunMode(mode, root);
  }
  std::printf("\n%d programs x %d Adds\n", kPrograms, kAddsPerProgram);
  std::printf("%-22s %7s %6s %6s %12s %9s %18s\n", "mode", "failed", "lost", "twice", "connections", "current",
              "writes after promotion");
  for (const Outcome& o : outcomes) {
    char connections[32] = "-", current[32] = "-", promoted[32] = "-";
    if (o.connections >= 0) std::snprintf(connections, sizeof connections, "%.2f", o.connections);
    if (o.current >= 0) std::snprintf(current, sizeof current, "%ld/%d", o.current, kPrograms);
    if (o.promotedMs >= 0) std::snprintf(promoted, sizeof promoted, "%.2f s", o.promotedMs / 1000);
    std::printf("%-22s %7ld %6ld %6ld %12s %9s %18s\n", o.mode.c_str(), o.failed, o.lost, o.twice, connections,
                current, promoted);
  }
  return 0;
}
