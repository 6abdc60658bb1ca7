#include "ChangeWatch.h"

#include <algorithm>

#include "../../Events.h"
#include "../../internal/ModalState.h"
#include "DatabaseImpl.h"

namespace platform_internal {

namespace {

constexpr int kTickMs = 250;      // the repeated call
// A look that the engine asks for out of turn (it heard of a write) waits
// this long, so that a burst of writes makes one look and the writer has
// finished its commit.
constexpr int kWakeLookMs = 10;
constexpr int kLeastGapMs = 200;  // from a read to the next call, at least
// After an event handler (the user's click, another window's refresh), so
// that its window has painted what it did before this one reads.
constexpr int kAfterHandlersMs = 40;
// After a failed read: the first try again, the step and the longest wait.
constexpr int kRetryStepMs = 1000;
constexpr int kRetryMostMs = 5000;

}  // namespace

ChangeWatch::ChangeWatch(ChangeLook::Connection connection, ChangeSink sink)
    : connection_(std::move(connection)), sink_(std::move(sink)) {
  tick_.setInterval(kTickMs);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
  QObject::connect(&lookTick_, &QTimer::timeout, this, [this] { LookTick(); });
  wakeLook_.setSingleShot(true);
  QObject::connect(&wakeLook_, &QTimer::timeout, this, [this] { LookTick(); });
  first_.setSingleShot(true);
  QObject::connect(&first_, &QTimer::timeout, this, [this] {
    due_ = true;
    Call();
  });
}

ChangeWatch::~ChangeWatch() = default;

void ChangeWatch::Start(DatabaseImpl& connection) {
  look_.reset();
  engine_ = connection.engine;
  settingsKey_ = SettingsKey(connection.params);
  look_ = engine_->WatchChanges(connection, connection_, [this](int settleMs) { Found(settleMs); });
  look_->SetWake([this] { Wake(); });
  UpdateTick();
}

void ChangeWatch::BeforeRead(DatabaseImpl& connection) {
  if (!look_ || connection.engine != engine_ || SettingsKey(connection.params) != settingsKey_) Start(connection);
  readStarted_.start();
  look_->BeforeRead(connection);
}

void ChangeWatch::ReadFailed() {
  failed_ = true;
  if (!changed_) called_ = false;
  changed_ = true;
  due_ = false;
  retryMs_ = std::min(kRetryMostMs, retryMs_ + kRetryStepMs);
  first_.start(retryMs_);
  UpdateTick();
}

void ChangeWatch::AfterRead(const RowSet& rows) {
  failed_ = false;
  retryMs_ = 0;
  lastReadMs_ = readStarted_.elapsed();
  sinceRead_.start();
  look_->AfterRead(rows);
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

void ChangeWatch::LookTick() {
  if (look_ && look_->Polls() && !changed_ && sink_.open()) look_->Look();
  UpdateTick();
}

void ChangeWatch::Wake() {
  if (lookTick_.isActive() && !wakeLook_.isActive() && lookTick_.remainingTime() > kWakeLookMs)
    wakeLook_.start(kWakeLookMs);
}

void ChangeWatch::Tick() {
  if (changed_ && due_) Call();
  if (currentDue_) CallCurrent();
  UpdateTick();
}

void ChangeWatch::Found(int settleMs) {
  NoteChange();
  if (changed_) {
    // Not read since a failed read: try now (the listener, and with it
    // the server, may be back).
    if (failed_ && !due_) first_.start(settleMs);
    return;
  }
  changed_ = true;
  due_ = false;
  called_ = false;
  const qint64 since = sinceRead_.isValid() ? sinceRead_.elapsed() : kLeastGapMs;
  const qint64 gap = std::max<qint64>(kLeastGapMs, lastReadMs_) - since;
  first_.start(static_cast<int>(std::max<qint64>(settleMs, gap)));
  UpdateTick();
}

void ChangeWatch::Call() {
  if (!changed_ || !sink_.wanted() || (!sink_.open() && !failed_) || !Idle()) return;
  if (const long long since = MsSinceHandlersRan(); since < kAfterHandlersMs) {
    first_.start(static_cast<int>(kAfterHandlersMs - since));
    return;
  }
  called_ = true;
  sink_.changed();
}

void ChangeWatch::CallCurrent() {
  if (!currentDue_) return;
  if (changed_) {
    currentDue_ = false;  // a later change: its own call follows
    return;
  }
  if (!Idle()) return;
  currentDue_ = false;
  sink_.current();
}

// No event handler runs and no modal box is open.
bool ChangeWatch::Idle() const { return HandlersRunning() == 0 && ModalBoxesOpen() == 0; }

void ChangeWatch::UpdateTick() {
  const bool needed = changed_ || currentDue_;
  if (needed && !tick_.isActive()) tick_.start();
  else if (!needed && tick_.isActive()) tick_.stop();
  // No look while a found change waits to be read: the next read takes a
  // new stamp.
  const bool looking = look_ && look_->Polls() && !changed_;
  if (looking) {
    const int lookMs = look_->LookMs();
    if (!lookTick_.isActive() || lookTick_.interval() != lookMs) lookTick_.start(lookMs);
  } else {
    lookTick_.stop();
    wakeLook_.stop();
  }
}

}  // namespace platform_internal
