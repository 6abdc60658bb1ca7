#include "ChangeWatch.h"

#include <libpq-fe.h>

#include <QApplication>

#include <algorithm>

#include "../../Events.h"
#include "../Database.h"
#include "../Query.h"
#include "ChangeStamp.h"
#include "DatabaseImpl.h"
#include "PostgreSQLListen.h"
#include "RowStore.h"
#include "SQLite.h"

namespace platform_internal {

namespace {

constexpr int kTickMs = 250;      // SQLite's look at the stamp; the repeated call
constexpr int kSettleMs = 100;    // notices that come together make one call
constexpr int kLeastGapMs = 200;  // from a read to the next call, at least
// After an event handler (the user's click, another window's refresh), so
// that its window has painted what it did before this one reads.
constexpr int kAfterHandlersMs = 100;

}  // namespace

ChangeWatch::ChangeWatch(TQuery& query) : query_(query) {
  tick_.setInterval(kTickMs);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
  first_.setSingleShot(true);
  QObject::connect(&first_, &QTimer::timeout, this, [this] {
    due_ = true;
    Call();
  });
}

ChangeWatch::~ChangeWatch() = default;

void ChangeWatch::Start(DatabaseImpl& connection) {
  subscription_.reset();
  stamp_.clear();
  tables_.clear();
  listening_ = false;
  connectionKey_ = connection.driver + '\n' + PgServerKey(connection.params);
  sqlite_ = connection.driver == "sqlite";
  if (!sqlite_)
    subscription_ = std::make_unique<PgSubscription>(connection.params,
                                                     [this](const PgChange& change) { Noticed(change); });
  UpdateTick();
}

void ChangeWatch::BeforeRead(DatabaseImpl& connection) {
  if (connection.driver + '\n' + PgServerKey(connection.params) != connectionKey_) Start(connection);
  readStarted_.start();
  if (sqlite_) readStamp_ = SQLiteChangeStamp(SQLiteHandle(connection.db));
  // Until the listening connection listens, the snapshot tells whether
  // anything committed between this read and the start of listening.
  else if (!listening_) readSnapshot_ = PostgreSQLSnapshot(PostgreSQLHandle(connection.db));
}

void ChangeWatch::AfterRead(const RowSet& rows) {
  lastReadMs_ = readStarted_.elapsed();
  sinceRead_.start();
  if (sqlite_) {
    stamp_ = readStamp_;
  } else {
    tables_ = rows.tables;
    if (subscription_) subscription_->SetTables(tables_);
  }
  if (changed_) {
    changed_ = false;
    due_ = false;
    first_.stop();
    if (called_) {
      called_ = false;
      currentDue_ = true;
      QTimer::singleShot(0, this, [this] { CallCurrent(); });
    }
  }
  UpdateTick();
}

void ChangeWatch::Tick() {
  if (sqlite_ && !changed_) LookAtStamp();
  if (changed_ && due_) Call();
  if (currentDue_) CallCurrent();
  UpdateTick();
}

void ChangeWatch::LookAtStamp() {
  if (!query_.Active()) return;
  TDatabase* database = TDatabase::Find(query_.DatabaseName());
  if (!database || !database->Connected()) return;
  const QSqlDatabase& db = database->Impl().db;
  const std::string stamp = SQLiteChangeStampNow(SQLiteHandle(db), SQLiteBusyTimeout(db));
  if (stamp.empty()) return;  // busy, or inside a transaction: another time
  if (stamp_.empty()) stamp_ = stamp;
  else if (stamp != stamp_) Found(0);
}

void ChangeWatch::Noticed(const PgChange& change) {
  switch (change.kind) {
    case PgChange::Table:
      if (std::find(tables_.begin(), tables_.end(), change.table) != tables_.end() &&
          (change.backend == 0 || change.backend != OwnBackend()))
        Found(kSettleMs);
      break;
    case PgChange::Listening:
      listening_ = true;
      if (readSnapshot_.empty() || readSnapshot_ != change.snapshot) Found(kSettleMs);
      readSnapshot_.clear();
      break;
    case PgChange::NotListening:
      listening_ = false;
      break;
  }
}

void ChangeWatch::Found(int settleMs) {
  if (changed_) return;
  changed_ = true;
  due_ = false;
  called_ = false;
  const qint64 since = sinceRead_.isValid() ? sinceRead_.elapsed() : kLeastGapMs;
  const qint64 gap = std::max<qint64>(kLeastGapMs, lastReadMs_) - since;
  first_.start(static_cast<int>(std::max<qint64>(settleMs, gap)));
  UpdateTick();
}

void ChangeWatch::Call() {
  if (!changed_ || !CanCall(true)) return;
  if (const long long since = MsSinceHandlersRan(); since < kAfterHandlersMs) {
    first_.start(static_cast<int>(kAfterHandlersMs - since));
    return;
  }
  called_ = true;
  CallEventHandler(query_.OnTablesChanged, &query_);
}

void ChangeWatch::CallCurrent() {
  if (!currentDue_) return;
  if (changed_) {
    currentDue_ = false;  // a later change: its own call follows
    return;
  }
  if (!CanCall(false)) return;
  currentDue_ = false;
  CallEventHandler(query_.OnTablesChanged, &query_);
}

bool ChangeWatch::CanCall(bool needOpen) const {
  return query_.OnTablesChanged && (!needOpen || query_.Active()) && HandlersRunning() == 0 &&
         !QApplication::activeModalWidget();
}

int ChangeWatch::OwnBackend() const {
  TDatabase* database = TDatabase::Find(query_.DatabaseName());
  if (!database || !database->Connected()) return 0;
  pg_conn* c = PostgreSQLHandle(database->Impl().db);
  return c && PQstatus(c) == CONNECTION_OK ? PQbackendPID(c) : 0;
}

void ChangeWatch::UpdateTick() {
  const bool needed = sqlite_ || changed_ || currentDue_;
  if (needed && !tick_.isActive()) tick_.start();
  else if (!needed && tick_.isActive()) tick_.stop();
}

}  // namespace platform_internal
