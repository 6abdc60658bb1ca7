#pragma once
// What the benchmark programs share: timing, the process's own memory
// figures, running one case in a child process (so that each case's peak
// memory is its own), the goal lines, giving up, the table sizes of a
// "--rows" argument and the throwaway PostgreSQL server's words
// (VORNIK_TEST_PG) and alias section. What needs the engines' own clients
// is in BenchSample.h.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle value of v (of the upper two when v has an even count).
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ends the program: "<program>: <what>" on the error stream, exit code 1.
[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// A figure of /proc/self/status in kB ("VmHWM:", "VmRSS:"), -1 when absent.
inline long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// Runs this program (found where the kernel says it is) with "--case name"
// and reads the key=value lines it prints; empty when the child could not
// run or failed.
inline std::map<std::string, double> RunChild(const char* name) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  self[length] = '\0';
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* args[] = {self, const_cast<char*>("--case"), const_cast<char*>(name),
                  nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  std::map<std::string, double> values;
  if (rc != 0) return values;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "case %s ended with status %d\n", name, status);
    return values;
  }
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(pos, end - pos);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::atof(line.c_str() + eq + 1);
    pos = end + 1;
  }
  return values;
}

// A new temporary folder <temp>/<prefix>-XXXXXX with the folders config,
// data and runtime, at which the XDG variables then point, so that a
// benchmark never touches the user's own folders; removed with all it holds
// when the object goes. Ends the program when it cannot be made.
inline vornik_test::TempFolder TemporaryHome(const std::string& prefix) {
  try {
    vornik_test::TempFolder folder(prefix);
    vornik_test::UseUserFoldersIn(folder.Path());
    return folder;
  } catch (const std::exception& e) {
    Die(e.what());
  }
}

// "goal name: measured, target, met|missed"
inline void Goal(const std::string& name, double measured, const char* unit, double target,
                 bool met) {
  std::printf("goal %s: %.3f%s, %.3f%s, %s\n", name.c_str(), measured, unit, target, unit,
              met ? "met" : "missed");
}

// The same with the target in words ("< 1 ms").
inline void Goal(const std::string& name, double measured, const char* unit, const std::string& target,
                 bool met) {
  std::printf("goal %s: %.6g %s, %s, %s\n", name.c_str(), measured, unit, target.c_str(),
              met ? "met" : "missed");
}

// The sizes of a "--rows N[,N...]" argument, in the order given.
inline std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  for (std::string list = text; !list.empty();) {
    const std::size_t comma = list.find(',');
    sizes.push_back(std::atoi(list.substr(0, comma).c_str()));
    list = comma == std::string::npos ? "" : list.substr(comma + 1);
  }
  return sizes;
}

// The value of one word ("host", "port", "user", "dbname") of a server's
// connection text ("host=... port=... user=... dbname=..."), empty when it
// has no such word.
inline std::string ServerValue(const std::string& server, const std::string& key) {
  for (std::size_t at = 0; at < server.size();) {
    const std::size_t end = std::min(server.find(' ', at), server.size());
    if (server.compare(at, key.size() + 1, key + "=") == 0 && at + key.size() + 1 <= end)
      return server.substr(at + key.size() + 1, end - at - key.size() - 1);
    at = end + 1;
  }
  return "";
}

// The same of the throwaway server that VORNIK_TEST_PG names; empty when
// the variable is not set.
inline std::string PgValue(const std::string& key) {
  const char* server = std::getenv("VORNIK_TEST_PG");
  return server ? ServerValue(server, key) : "";
}

// An alias file's section "[section]" for a database on the server that
// `server` names (VORNIK_TEST_PG's words): its host, port and user, and
// the database `database`, or else the one the server's words name
// (postgres when they name none).
inline std::string PgAliasSection(const std::string& section, const std::string& server,
                                  const std::string& database = "") {
  std::string text = "[" + section + "]\ndriver = postgresql\n";
  for (const char* key : {"host", "port", "user"})
    if (const std::string value = ServerValue(server, key); !value.empty())
      text += std::string(key) + " = \"" + value + "\"\n";
  const std::string named = ServerValue(server, "dbname");
  return text + "database = " + (!database.empty() ? database : named.empty() ? "postgres" : named) + "\n";
}

}  // namespace bench
