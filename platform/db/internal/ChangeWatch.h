#pragma once
// What finds, for a query whose OnTablesChanged is set, that the tables it
// read have been changed by someone else since it read them, and when to
// say so. Only the library's own .cpp files include this header.
//
// The engine looks (Engine::WatchChanges): SQLite at the query's own
// connection, soon after the file system tells of a write to the database
// and every 2 s otherwise (every 80 ms where it does not tell),
// PostgreSQL through the notices of its listening connection. This watch
// runs the looks at the engine's pace (ChangeLook::LookMs, and a look
// soon when the engine wakes it) and decides the calls.
//
// Many changes make one call: the first call comes 100 ms after the
// first notice (PostgreSQL) or at the look that finds the change (SQLite),
// but never sooner after the last read than that read took, nor than
// 200 ms, so that a stream of changes leaves the window time of its own.
// A call waits while an event handler runs or a modal box is open, and
// until 40 ms after the last handler ended, so that the window in which
// the user acted (or another that was just refreshed) has painted. While
// the change has not been read, the change call is repeated four times a
// second, so that a handler that cannot read now (its user is typing) may
// read later; once the rows have been read again, the current call says so
// once.
//
// A read that fails (the server cannot be reached, the connection was
// lost) leaves the rows not current: the change call comes again, also
// while the rows are closed, 1 s after the failure, then 2, 3, 4 and at
// most 5 s after each failed try, and at once when the engine finds a
// change or hears again (its listening connection is back), until a read
// succeeds.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "Engine.h"

namespace platform_internal {

struct DatabaseImpl;
struct RowSet;

// Whom the watch tells, and what it asks of them.
struct ChangeSink {
  std::function<bool()> open;     // the rows are open now
  std::function<bool()> wanted;   // someone listens for changes now
  std::function<void()> changed;  // a change has been found since the last read
  std::function<void()> current;  // the rows have been read again since a reported change
};

class ChangeWatch : public QObject {
 public:
  // `connection` gives the connection that the rows are read on now, or
  // nullptr when there is none.
  ChangeWatch(ChangeLook::Connection connection, ChangeSink sink);
  ~ChangeWatch() override;

  // Around each read of the rows on `connection`.
  void BeforeRead(DatabaseImpl& connection);
  void AfterRead(const RowSet& rows);
  // A read failed (after BeforeRead or before it).
  void ReadFailed();

  // A change has been found since the last read.
  bool Changed() const { return changed_; }
  // ChangeLook::Note of the engine's look.
  std::string Note() const { return look_ ? look_->Note() : std::string(); }

 private:
  void Start(DatabaseImpl& connection);
  void Tick();
  void LookTick();
  void Wake();
  void Found(int settleMs);
  void Call();
  void CallCurrent();
  bool Idle() const;
  void UpdateTick();

  ChangeLook::Connection connection_;
  ChangeSink sink_;
  // What the look was made for: the engine and the alias's settings.
  const Engine* engine_ = nullptr;
  std::string settingsKey_;
  std::unique_ptr<ChangeLook> look_;

  bool changed_ = false;      // found since the last read
  bool due_ = false;          // the first call's time has come
  bool called_ = false;       // the handler has been told of the change
  bool currentDue_ = false;   // the handler is to be told that the rows are current
  bool failed_ = false;       // the last read failed
  int retryMs_ = 0;           // the wait before the next try after a failed read
  QTimer tick_;       // the repeated call
  QTimer lookTick_;   // the engine's look, where it polls
  QTimer wakeLook_;   // a look that the engine asked for
  QTimer first_;
  QElapsedTimer readStarted_;
  QElapsedTimer sinceRead_;
  qint64 lastReadMs_ = 0;
};

}  // namespace platform_internal
