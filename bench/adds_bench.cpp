// Two programs pressing Add at the same time: each of two child processes
// (this program with "--adds <folder> <name>") starts the program's
// windows on the same database and adds 1,000 rows through the main
// window's Add, from an empty Table1, both at once. Then the rows are
// counted. On SQLite, and on PostgreSQL when VORNIK_TEST_PG names a server
// (scripts/pg-test-server.sh sets it; without it the PostgreSQL run is
// skipped, and said so).
//
// Output: per engine the statements sent (the tries, repeats and fallback
// inserts included), the failed Adds, the rows and the keys, one line a
// figure ("name: value unit"), and one line a goal ("goal name: measured,
// target, met|missed").
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

constexpr int kAddsPerProgram = 1000;
constexpr int kPrograms = 2;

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
bool MakeDatabase(const std::string& engine, const fs::path& folder, std::string& made) {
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
    // "host=... port=... user=... dbname=..." as libpq's options, with the
    // database of each section in front of them.
    std::string options;
    std::istringstream words(server);
    for (std::string word; words >> word;)
      if (word.rfind("dbname=", 0) != 0) options += (options.empty() ? "" : " ") + word;
    const std::string name = "vornik_adds_" + std::to_string(getpid());
    made = name;
    file << "[BENCH_ADMIN]\ndriver = postgresql\ndatabase = postgres\noptions = \"" << options << "\"\n"
         << "[TEST_DB]\ndriver = postgresql\ndatabase = " << name << "\noptions = \"" << options << "\"\n";
    file.close();
    Run("BENCH_ADMIN", "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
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
    while (!fs::exists(folder / ("ready-" + std::to_string(i))) && bench::MsSince(start) < 60000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  long tries = 0;
  for (int i = 0; i < kAddsPerProgram; ++i) {
    Form2->Edit2->SetText(name + "-" + std::to_string(i));
    Form2->Edit3->SetText("Added by program " + name);
    Form2->AddUpdateClick(Form2);
    tries += Form2->Tries();
  }
  std::printf("tries=%ld\nfailures=%zu\n", tries, boxes.boxes.size());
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
  char* args[] = {self, const_cast<char*>("--adds"), folderText.data(), nameText.data(), nullptr};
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

void RunEngine(const std::string& engine, const fs::path& root) {
  const fs::path folder = root / engine;
  std::string made;
  if (!MakeDatabase(engine, folder, made)) {
    std::printf("%s: skipped, VORNIK_TEST_PG names no server (scripts/pg-test-server.sh sets it)\n",
                engine.c_str());
    return;
  }
  const auto start = bench::Clock::now();
  std::vector<pid_t> children;
  for (int i = 1; i <= kPrograms; ++i) children.push_back(Spawn(folder, std::to_string(i)));
  long tries = 0, failures = 0, finished = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    const fs::path out = folder / ("out-" + std::to_string(i + 1));
    const long t = Figure(out, "tries"), f = Figure(out, "failures");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || t < 0 || f < 0) continue;
    ++finished;
    tries += t;
    failures += f;
  }
  const double seconds = bench::MsSince(start) / 1000;
  const std::vector<std::string> keys =
      Row("TEST_DB", "select count(*), count(distinct SEQNUM), min(SEQNUM), max(SEQNUM) from Table1");
  const long rows = std::atol(keys[0].c_str()), distinct = std::atol(keys[1].c_str());
  const long first = std::atol(keys[2].c_str()), last = std::atol(keys[3].c_str());
  const long adds = static_cast<long>(kPrograms) * kAddsPerProgram;
  const char* e = engine.c_str();
  const bool complete = finished == kPrograms;
  std::printf("%s adds: %ld adds by %d programs at once\n", e, adds, kPrograms);
  std::printf("%s programs that ran to the end: %ld programs\n", e, finished);
  std::printf("%s time: %.1f s\n", e, seconds);
  std::printf("%s tries: %ld statements\n", e, tries);
  std::printf("%s failed adds: %ld adds\n", e, failures);
  std::printf("%s rows: %ld rows\n", e, rows);
  std::printf("%s keys: %ld to %ld, %ld distinct\n", e, first, last, distinct);
  bench::Goal(engine + " failed adds", static_cast<double>(failures), "adds", "0 adds", complete && failures == 0);
  bench::Goal(engine + " rows", static_cast<double>(rows), "rows", std::to_string(adds) + " rows", rows == adds);
  const bool sequence = rows == adds && distinct == rows && first == 1 && last == rows;
  bench::Goal(engine + " keys 1..n without a duplicate", static_cast<double>(distinct), "distinct keys",
              "1.." + std::to_string(adds), sequence);
  if (!made.empty()) Run("BENCH_ADMIN", "DROP DATABASE IF EXISTS " + made + " WITH (FORCE)");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 4 && std::string(argv[1]) == "--adds") return RunAdds(argc, argv, argv[2], argv[3]);

  // The benchmark's own folders, never the user's.
  const vornik_test::TempFolder home = bench::TemporaryHome("vornik-adds");
  const fs::path& root = home.Path();
  {
    TApplication app(argc, argv);
    for (const char* engine : {"sqlite", "postgresql"}) RunEngine(engine, root);
  }
  return 0;
}
