#pragma once
// What finds, for a query whose OnTablesChanged is set, that the tables it
// read have been changed by someone else since it read them. Only the
// library's own .cpp files include this header.
//
// SQLite: four times a second, the query's own connection gives its change
// stamp (ChangeStamp.h: PRAGMA data_version, which changes when another
// connection commits, another window's of the same program too; the
// connection's own change count; the schema version), without waiting for
// a lock. A stamp other than the one taken before the rows were read means
// a change. Nothing of the tables is read.
// PostgreSQL: the notices of the listening connection (PostgreSQLListen.h)
// about the tables that the rows came from, except those of changes made
// through the query's own connection, which its user made and has read
// again since.
//
// Many changes make one call: the first call comes 100 ms after the
// first notice (PostgreSQL) or at the look that finds the change (SQLite),
// but never sooner after the last read than that read took, nor than
// 200 ms, so that a stream of changes leaves the window time of its own.
// A call waits while an event handler runs or a modal box is open, and
// until 100 ms after the last handler ended, so that the window in which
// the user acted (or another that was just refreshed) has painted. While
// the change has not been read, the call is repeated four times a second,
// so that a handler that cannot read now (its user is typing) may read
// later; once the rows have been read again, one more call says so.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQuery;

namespace platform_internal {

struct DatabaseImpl;
struct RowSet;
class PgSubscription;
struct PgChange;

class ChangeWatch : public QObject {
 public:
  explicit ChangeWatch(TQuery& query);
  ~ChangeWatch() override;

  // Around each read of the query's rows on `connection`.
  void BeforeRead(DatabaseImpl& connection);
  void AfterRead(const RowSet& rows);

  // A change has been found since the last read.
  bool Changed() const { return changed_; }

 private:
  void Start(DatabaseImpl& connection);
  void Tick();
  void LookAtStamp();
  void Noticed(const PgChange& change);
  void Found(int settleMs);
  void Call();
  void CallCurrent();
  bool CanCall(bool needOpen) const;
  int OwnBackend() const;
  void UpdateTick();

  TQuery& query_;
  std::string connectionKey_;  // the driver and the alias's settings
  bool sqlite_ = false;
  // SQLite: the stamp of the rows, and the one taken before a read.
  std::string stamp_;
  std::string readStamp_;
  // PostgreSQL.
  std::unique_ptr<PgSubscription> subscription_;
  std::vector<std::uint32_t> tables_;
  bool listening_ = false;
  std::string readSnapshot_;  // before the last read while not listening

  bool changed_ = false;      // found since the last read
  bool due_ = false;          // the first call's time has come
  bool called_ = false;       // the handler has been told of the change
  bool currentDue_ = false;   // the handler is to be told that the rows are current
  QTimer tick_;
  QTimer first_;
  QElapsedTimer readStarted_;
  QElapsedTimer sinceRead_;
  qint64 lastReadMs_ = 0;
};

}  // namespace platform_internal
