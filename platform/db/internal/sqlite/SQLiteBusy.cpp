// How a SQLite connection waits for a database that other connections
// hold: while the holders keep committing, and not past a bound while one
// holds it and commits nothing.

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>

#include "SQLite.h"

namespace platform_internal {

namespace {

using Clock = std::chrono::steady_clock;

// What a commit changes on disk: the database file (a commit with a
// rollback journal writes its pages there) and its write-ahead log (a
// commit in WAL mode appends to it). Readers change neither.
struct FilesState {
  struct timespec fileTime{}, logTime{};
  off_t fileSize = -1, logSize = -1;
  ino_t logInode = 0;

  bool operator==(const FilesState& o) const {
    return fileTime.tv_sec == o.fileTime.tv_sec && fileTime.tv_nsec == o.fileTime.tv_nsec &&
           logTime.tv_sec == o.logTime.tv_sec && logTime.tv_nsec == o.logTime.tv_nsec && fileSize == o.fileSize &&
           logSize == o.logSize && logInode == o.logInode;
  }
};

FilesState StateOf(const std::string& file, const std::string& log) {
  FilesState state;
  struct stat s {};
  if (!file.empty() && stat(file.c_str(), &s) == 0) {
    state.fileTime = s.st_mtim;
    state.fileSize = s.st_size;
  }
  if (!log.empty() && stat(log.c_str(), &s) == 0) {
    state.logTime = s.st_mtim;
    state.logSize = s.st_size;
    state.logInode = s.st_ino;
  }
  return state;
}

// One connection's wait. Made when the wait is set, freed when SQLite
// closes the connection (the destructor of a function registered on it).
struct BusyWait {
  sqlite3* db = nullptr;
  int quietMs = 0;
  std::string file, log;
  // The lock event being waited for: since when, and since when the files
  // have not changed.
  Clock::time_point since, changed;
  FilesState state;
};

std::unordered_map<sqlite3*, BusyWait*>& Waits() {
  static auto* waits = new std::unordered_map<sqlite3*, BusyWait*>;
  return *waits;
}

void ForgetWait(void* p) {
  auto* wait = static_cast<BusyWait*>(p);
  auto& waits = Waits();
  auto it = waits.find(wait->db);
  if (it != waits.end() && it->second == wait) waits.erase(it);
  delete wait;
}

void Nothing(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

// SQLite's busy handler: called again and again (count from 0) while the
// lock is not had; returning 0 ends the wait with SQLITE_BUSY.
int Wait(void* p, int count) {
  auto* wait = static_cast<BusyWait*>(p);
  const Clock::time_point now = Clock::now();
  const FilesState state = StateOf(wait->file, wait->log);
  if (count == 0) {
    wait->since = wait->changed = now;
    wait->state = state;
  } else if (!(state == wait->state)) {
    wait->state = state;
    wait->changed = now;
  }
  const auto quiet = std::chrono::milliseconds(wait->quietMs);
  const auto bound = std::chrono::milliseconds(SQLiteBusyWaitBoundMs(wait->quietMs));
  if (now - wait->changed >= quiet || now - wait->since >= bound) return 0;
  // SQLite's own wait sleeps up to 100 ms between looks, so that under
  // many writers a connection that sleeps long misses its turns to those
  // that look more often. Short pauses, random so that the waiting
  // programs do not look in step, give each of them its chance.
  static thread_local std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<int> us(500, 3000);
  std::this_thread::sleep_for(std::chrono::microseconds(us(random)));
  return 1;
}

}  // namespace

int SQLiteBusyWaitBoundMs(int quietMs) { return std::max(60000, 4 * quietMs); }

void SetSQLiteBusyWait(sqlite3* db, int quietMs) {
  if (!db) return;
  if (quietMs <= 0) {
    sqlite3_busy_handler(db, nullptr, nullptr);
    return;
  }
  auto* wait = new BusyWait;
  wait->db = db;
  wait->quietMs = quietMs;
  if (const char* file = sqlite3_db_filename(db, "main"); file && *file) {
    wait->file = file;
    wait->log = wait->file + "-wal";
  }
  // Registering it again replaces (and frees) the wait set before.
  if (sqlite3_create_function_v2(db, "vornik_busy_wait", 0, SQLITE_UTF8, wait, Nothing, nullptr, nullptr,
                                 ForgetWait) != SQLITE_OK) {
    sqlite3_busy_timeout(db, quietMs);  // SQLite has called ForgetWait
    return;
  }
  Waits()[db] = wait;
  sqlite3_busy_handler(db, Wait, wait);
}

void PauseSQLiteBusyWait(sqlite3* db) {
  if (db) sqlite3_busy_handler(db, nullptr, nullptr);
}

void ResumeSQLiteBusyWait(sqlite3* db, int quietMs) {
  if (!db) return;
  const auto it = Waits().find(db);
  if (it != Waits().end()) sqlite3_busy_handler(db, Wait, it->second);
  else sqlite3_busy_timeout(db, quietMs);
}

}  // namespace platform_internal
