#include "Application.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSet>
#include <QWidget>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <new>

#include "Dialogs.h"
#include "Events.h"
#include "Exceptions.h"
#include "Platform.h"
#include "internal/Translations.h"

TApplication* Application = nullptr;

namespace {

// The toolkit's application object, made by TApplication when the process
// has none yet.
std::unique_ptr<QApplication> qtApplication;
QEventLoop* runLoop = nullptr;

// With VORNIK_REPORT_PAINTED set, the program says on standard error when
// every window shown at the start of the message loop has been painted
// for the first time (a line "<program>: windows painted"), for a
// benchmark that measures start-up from outside. Unset, nothing is made.
class PaintReporter : public QObject {
 public:
  static void InstallIfAsked() {
    const char* asked = std::getenv("VORNIK_REPORT_PAINTED");
    if (!asked || !*asked) return;
    auto* reporter = new PaintReporter;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) reporter->waiting_.insert(w);
    qApp->installEventFilter(reporter);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    waiting_.remove(static_cast<QWidget*>(watched)->window());
    if (waiting_.isEmpty() && !done_) {
      done_ = true;
      // After the paint that is under way, and the others of its turn.
      QMetaObject::invokeMethod(
          this,
          [this] {
            const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
            std::fprintf(stderr, "%s: windows painted\n", program.constData());
            std::fflush(stderr);
            deleteLater();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QSet<QWidget*> waiting_;
  bool done_ = false;
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
  if (!QApplication::instance()) qtApplication = std::make_unique<QApplication>(argc, argv);
  vornik_internal::InstallTranslators();
  // The main form's close ends the loop, not the last window's.
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterPlatformClasses();
  Application = this;
  SetFormHost(this);
}

TApplication::~TApplication() {
  // The forms go while the toolkit still runs.
  DestroyComponents();
  mainForm_ = nullptr;
  SetFormHost(nullptr);
  Application = nullptr;
  qtApplication.reset();
}

void TApplication::Adopt(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::FormClosed(TForm* form) {
  if (form == mainForm_) Terminate();
}

int TApplication::Run() {
  if (mainForm_ && !terminated_) mainForm_->Show();
  if (!terminated_ && mainForm_) {
    QEventLoop loop;
    PaintReporter::InstallIfAsked();
    runLoop = &loop;
    loop.exec();
    runLoop = nullptr;
  }
  return exitCode_;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (runLoop) runLoop->quit();
}

void TApplication::ProcessMessages() { QApplication::processEvents(); }

std::string ExceptionText(const std::exception& e) {
  // An allocation that fails outside the library's own checks is its
  // out-of-memory error too, not the runtime's "std::bad_alloc".
  if (dynamic_cast<const std::bad_alloc*>(&e)) return EOutOfMemory().Message();
  return e.what();
}

void TApplication::ShowException(const std::exception& e) {
  MessageDlg(ExceptionText(e), mtError, {mbOK}, 0);
}

namespace {

void ReportOnStandardError(const std::exception& e) {
  const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
  std::fprintf(stderr, "%s: %s\n", program.constData(), ExceptionText(e).c_str());
}

}  // namespace

int RunMainBlock(const std::function<void()>& block) {
  const bool done = RunReportingExceptions(block, [](const std::exception& e) {
    // Standard error gets the box's text too, for a terminal or a log.
    ReportOnStandardError(e);
    if (Application) Application->ShowException(e);
  });
  if (!done) return 1;
  return Application ? Application->ExitCode() : 0;
}

int RunConsoleBlock(int& argc, char** argv, const std::function<void()>& block) {
  // The database drivers are plugins, found through the core application.
  std::unique_ptr<QCoreApplication> core;
  if (!QCoreApplication::instance()) {
    core = std::make_unique<QCoreApplication>(argc, argv);
    vornik_internal::InstallTranslators();
  }
  return RunReportingExceptions(block, ReportOnStandardError) ? 0 : 1;
}
