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
// pgbouncer-session and pgbouncer-transaction, all by default.)
//
// Output: per mode the statements sent (the tries, repeats and fallback
// inserts included), the failed Adds, the rows lost and stored twice, the
// keys, and the server connections per program while the programs ran, one
// line a figure ("name: value unit"), and one line a goal ("goal name:
// measured, target, met|missed"); last a table of the modes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
  return nullptr;
}

bool MakeDatabase(const std::string& mode, const fs::path& folder, std::string& made) {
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
    return true;
  }
  file.close();
  for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript, engine)) Run("TEST_DB", statement);
  Run("TEST_DB", "DELETE FROM Table1");
  return true;
}

// A child: the windows as the program starts them, then, once every child
// is ready, its Adds through the main window. Prints tries= and failures=.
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
  long tries = 0;
  for (int i = 0; i < kAddsPerProgram; ++i) {
    Form2->Edit2->SetText(name + "-" + std::to_string(i));
    Form2->Edit3->SetText("Added by program " + name);
    Form2->AddUpdateClick(Form2);
    tries += Form2->Tries();
  }
  std::printf("tries=%ld\nfailures=%zu\n", tries, boxes.boxes.size());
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
  std::string made;
  if (!MakeDatabase(mode, folder, made)) {
    std::printf("%s: skipped, %s names no server (scripts/pg-test-server.sh sets it)\n", mode.c_str(),
                PoolerVariable(mode) ? PoolerVariable(mode) : "VORNIK_TEST_PG");
    return;
  }
  const auto start = bench::Clock::now();
  std::vector<pid_t> children;
  for (int i = 1; i <= kPrograms; ++i) children.push_back(Spawn(folder, std::to_string(i)));
  // Once every program has its windows open: their server connections.
  long connections = -1;
  for (int i = 1; i <= kPrograms; ++i)
    while (!fs::exists(folder / ("ready-" + std::to_string(i))) && bench::MsSince(start) < 120000)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!made.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the listeners connect meanwhile
    connections = ServerConnections(made);
  }
  std::ofstream(folder / "go").flush();
  const auto adding = bench::Clock::now();
  long tries = 0, failures = 0, finished = 0;
  std::map<std::string, int> said;  // the failed Adds' messages, with how many said each
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    const fs::path out = folder / ("out-" + std::to_string(i + 1));
    const long t = Figure(out, "tries"), f = Figure(out, "failures");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || t < 0 || f < 0) continue;
    ++finished;
    tries += t;
    failures += f;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("box=", 0) == 0) ++said[line.substr(4)];
  }
  const double seconds = bench::MsSince(adding) / 1000;
  const std::string reader = made.empty() ? "TEST_DB" : "BENCH_DIRECT";
  const std::vector<std::string> keys =
      Row(reader, "select count(*), count(distinct SEQNUM), min(SEQNUM), max(SEQNUM), count(distinct CODE) from Table1");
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
  const double perProgram = connections < 0 ? -1 : static_cast<double>(connections) / kPrograms;
  if (connections >= 0) std::printf("%s server connections: %.2f per program\n", e, perProgram);
  bench::Goal(mode + " failed adds", static_cast<double>(failures), "adds", "0 adds", complete && failures == 0);
  bench::Goal(mode + " rows lost", static_cast<double>(lost), "rows", "0 rows", complete && lost == 0);
  bench::Goal(mode + " rows stored twice", static_cast<double>(twice), "rows", "0 rows", twice == 0);
  bench::Goal(mode + " rows", static_cast<double>(rows), "rows", std::to_string(adds) + " rows", rows == adds);
  const bool sequence = rows == adds && distinct == rows && first == 1 && last == rows;
  bench::Goal(mode + " keys 1..n without a duplicate", static_cast<double>(distinct), "distinct keys",
              "1.." + std::to_string(adds), sequence);
  outcomes.push_back({mode, complete ? failures : -1, lost, twice, perProgram});
  if (!made.empty()) Run("BENCH_ADMIN", "DROP DATABASE IF EXISTS " + made + " WITH (FORCE)");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 6 && std::string(argv[1]) == "--adds") {
    kPrograms = std::atoi(argv[4]);
    kAddsPerProgram = std::atoi(argv[5]);
    return RunAdds(argc, argv, argv[2], argv[3]);
  }
  std::vector<std::string> modes = {"sqlite", "postgresql", "pgbouncer-session", "pgbouncer-transaction"};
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
                 "pgbouncer-transaction]");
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
  std::printf("\n%-22s %9s %8s %8s %12s\n", "mode", "failed", "lost", "twice", "connections");
  for (const Outcome& o : outcomes) {
    const std::string connections = o.connections < 0 ? "-" : std::to_string(o.connections).substr(0, 4);
    std::printf("%-22s %9ld %8ld %8ld %12s\n", o.mode.c_str(), o.failed, o.lost, o.twice, connections.c_str());
  }
  return 0;
}
