// SQLite's look for changes of a query's tables.
//
// A look is the query's own connection's change stamp, taken without
// waiting for a lock: PRAGMA data_version changes when another connection
// commits, another window's of the same program too. A stamp other than
// the one taken before the rows were read means a change. Nothing of the
// tables is read.
//
// When: where the file system tells of the database file's writes
// (SQLiteFileWatch.h), a look comes soon after a write. In WAL mode the
// looks then come every 80 ms for a second after the last write (a commit
// is seen a little after its last write: SQLite publishes it in the -shm,
// which is written through memory and never notified); with a rollback
// journal the commit's last step, the journal's removal, truncation or
// rewritten header, is itself a write that brings a look. A look that
// finds the database locked also looks again every 80 ms for a second.
// Otherwise only every 2 s, for a write whose notice was missed. An idle program then wakes up once in 2 s per
// window instead of a dozen times a second. Where the file system does not
// tell, every 80 ms (ChangeWatch.cpp runs the looks).

#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <sqlite3.h>

#include "../DatabaseImpl.h"
#include "../Engine.h"
#include "SQLite.h"
#include "SQLiteFileWatch.h"

namespace platform_internal {

namespace {

constexpr int kPollMs = 80;         // without notifications, and after a write
constexpr int kAfterWriteMs = 1000;  // how long after a write the looks stay that close

std::string DatabaseFile(const DatabaseImpl& connection) {
  sqlite3* h = SQLiteHandle(connection.db);
  const char* file = h ? sqlite3_db_filename(h, "main") : nullptr;
  return file ? std::string(file) : std::string();
}

class SQLiteLook : public ChangeLook {
 public:
  SQLiteLook(const DatabaseImpl& connection, Connection current, Found found)
      : current_(std::move(current)),
        found_(std::move(found)),
        wal_(QString::fromStdString(DatabaseFile(connection) + "-wal")),
        watch_(DatabaseFile(connection), [this] {
          if (QFileInfo::exists(wal_)) sinceWrite_.start();
          Wake();
        }) {}

  void BeforeRead(DatabaseImpl& connection) override { readStamp_ = SQLiteChangeStamp(SQLiteHandle(connection.db)); }
  void AfterRead(const RowSet&) override { stamp_ = readStamp_; }
  bool Polls() const override { return true; }
  int LookMs() const override {
    if (!watch_.Watching() || (sinceWrite_.isValid() && sinceWrite_.elapsed() < kAfterWriteMs)) return kPollMs;
    return SQLiteSafetyLookMs();
  }

  void Look() override {
    DatabaseImpl* connection = current_();
    if (!connection) return;
    const QSqlDatabase& db = connection->db;
    const std::string stamp = SQLiteChangeStampNow(SQLiteHandle(db), SQLiteBusyTimeout(db));
    if (stamp.empty()) {
      // Busy, or inside a transaction: another time, soon.
      sinceWrite_.start();
      return;
    }
    if (stamp_.empty()) stamp_ = stamp;
    else if (stamp != stamp_) found_(0);
  }

 private:
  Connection current_;
  Found found_;
  std::string stamp_;      // of the rows
  std::string readStamp_;  // taken before a read
  QString wal_;            // the -wal file, there while the database is in WAL mode
  QElapsedTimer sinceWrite_;
  SQLiteFileWatch watch_;
};

}  // namespace

std::unique_ptr<ChangeLook> MakeSQLiteLook(const DatabaseImpl& connection, std::function<DatabaseImpl*()> current,
                                           std::function<void(int settleMs)> found) {
  return std::make_unique<SQLiteLook>(connection, std::move(current), std::move(found));
}

}  // namespace platform_internal
