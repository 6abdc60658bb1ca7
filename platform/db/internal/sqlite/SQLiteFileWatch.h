#pragma once
// Writes to an SQLite database file, as the file system tells of them, so
// that a look for changes waits for a write instead of looking a dozen
// times a second.
//
// One inotify instance serves the whole program, with one watch on each
// folder that holds a watched database (a folder watch sees the file, its
// -wal and its -journal, also while they come and go). Where the file
// system does not see other machines' writes (network and user-space file
// systems), where there is no file (a database in memory), off Linux, off
// the GUI thread, or when the watch cannot be set, Watching() is false and
// the look keeps polling.

#include <functional>
#include <string>

namespace platform_internal {

class SQLiteFileWatch {
 public:
  // `written` is called from the event loop after writes to `file` (the
  // database's path as SQLite names it) or its -wal or -journal; a burst of
  // writes may make one call.
  SQLiteFileWatch(const std::string& file, std::function<void()> written);
  ~SQLiteFileWatch();
  SQLiteFileWatch(const SQLiteFileWatch&) = delete;
  SQLiteFileWatch& operator=(const SQLiteFileWatch&) = delete;

  // The file system tells of the file's writes now (false also once the
  // folder's watch is gone: the folder was removed or moved).
  bool Watching() const;

 private:
  int id_ = 0;  // 0: not watching
};

// True when writes on the file system that holds `folder` are seen by
// inotify (false for network and user-space file systems).
bool FileSystemTellsOfWrites(const std::string& folder);

// The slow look's interval while a look has the file's notifications, in
// ms: it finds a write whose notification was missed.
int SQLiteSafetyLookMs();

// For tests: whether SQLite's looks made from now on use the file's
// notifications, and the slow look's interval while they do (the
// program's defaults: true, 2000 ms).
void SetSQLiteLookForTesting(bool notifications, int safetyLookMs);

}  // namespace platform_internal
