#include "Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "Dialogs.h"
#include "FormDesign.h"
#include "SysUtils.h"
#include "internal/ControlImpl.h"
#include "internal/FormLoader.h"

TApplication* Application = nullptr;

namespace {

TScreen screenObject;

// The toolkit's application object, made by TApplication when the process
// has none yet.
std::unique_ptr<QApplication> qtApplication;
QEventLoop* runLoop = nullptr;

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}
  void Forget() { form_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The close box does what Close does; the widget itself stays.
    e->ignore();
    if (form_) form_->Close();
  }

 private:
  TForm* form_;
};

struct FormImpl : vcl_internal::ControlImpl {
  FormImpl(TForm* form) : ControlImpl(new FormWidget(form)) {
    left = 0;
    top = 0;
    width = 800;
    height = 600;
    visible = false;
    tabStop = false;
    topLevel = true;
    fontName = S(widget->font().family());
  }
  ~FormImpl() override {
    if (widget) static_cast<FormWidget*>(widget.data())->Forget();
  }
  Qt::FocusPolicy TabStopPolicy() const override { return Qt::NoFocus; }
  Qt::FocusPolicy NonTabStopPolicy() const override { return Qt::NoFocus; }
  static std::string S(const QString& s) { return s.toStdString(); }

  std::string fontName;
  int fontHeight = 0;
};

FormImpl& FormImplOf(const TForm& f) { return static_cast<FormImpl&>(f.Impl()); }

void ReportToStderr(const std::string& message) {
  const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
  std::fprintf(stderr, "%s: %s\n", program.constData(), message.c_str());
}

}  // namespace

TScreen* Screen = &screenObject;

// ---- TForm ----

TForm::TForm(TComponent* owner, std::string designResource)
    : TControl(owner, std::make_unique<FormImpl>(this)), designResource_(std::move(designResource)) {
  Impl().ApplyGeometry();
}

TForm::~TForm() {
  DestroyComponents();
  if (Application) Application->FormDestroyed(this);
}

void TForm::InitializeForm() {
  if (designResource_.empty()) {
    FinishLoading("");
    return;
  }
  InitializeFormFromText(DesignResourceText(designResource_), designResource_);
}

void TForm::InitializeFormFromText(const std::string& designText, const std::string& resourceName) {
  vcl_internal::LoadDesign(*this, designText, resourceName);
  FinishLoading(resourceName);
}

void TForm::FinishLoading(const std::string& resourceName) {
  for (const Binding& b : bindings_) {
    TComponent* c = FindComponent(b.name);
    if (!c) throw EDesignError(resourceName + ": no component named '" + b.name + "'");
    if (!b.bind(c))
      throw EDesignError(resourceName + ": component '" + b.name + "' is a " + c->ClassName() +
                         ", not of the class the form expects");
  }
  vcl_internal::ApplyTabOrder(*this);
  // Loaded may add components (it should not), so count afresh each turn.
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  if (OnCreate) {
    if (Application) Application->Invoke(OnCreate, this);
    else OnCreate(this);
  }
}

std::string TForm::Caption() const { return Impl().widget->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  Impl().widget->setWindowTitle(QString::fromStdString(caption));
}

std::string TForm::FontName() const { return FormImplOf(*this).fontName; }
int TForm::FontHeight() const { return FormImplOf(*this).fontHeight; }

void TForm::SetFont(const std::string& name, int height) {
  FormImpl& impl = FormImplOf(*this);
  impl.fontName = name;
  impl.fontHeight = height;
  // As in the designs' own convention, a negative height is the height of
  // the characters (the em) and a positive one the height of a line cell
  // (ascent plus descent). Qt takes the em in pixels, so for a cell height
  // the em is found from the font's own metrics. An unknown family
  // ("System") falls back to the toolkit's choice.
  // The designs' "System" font was a narrow one: its captions fit places
  // that a plain sans-serif face overflows. Stand in a condensed face.
  static const bool substituted = [] {
    QFont::insertSubstitutions(QStringLiteral("System"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans Narrow"),
                                QStringLiteral("Nimbus Sans Narrow")});
    return true;
  }();
  (void)substituted;
  QFont font(QString::fromStdString(name));
  if (height != 0) {
    const int target = std::max(1, vcl_internal::ToScreen(std::abs(height)));
    font.setPixelSize(target);
    if (height > 0) {
      for (int i = 0; i < 3; ++i) {
        const int cell = QFontMetrics(font).height();
        if (cell <= 0 || cell == target) break;
        const int em = std::max(1, static_cast<int>(std::lround(
                                       static_cast<double>(font.pixelSize()) * target / cell)));
        if (em == font.pixelSize()) break;
        font.setPixelSize(em);
      }
    }
  }
  impl.widget->setFont(font);
}

void TForm::Show() {
  QWidget* w = Impl().widget;
  Impl().visible = true;
  w->show();
  // The offscreen platform keeps no stacking order and warns about raise().
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
  w->activateWindow();
}

void TForm::Hide() {
  Impl().visible = false;
  Impl().widget->hide();
}

void TForm::Close() {
  Hide();
  if (Application && Application->MainForm() == this) Application->Terminate();
}

std::intptr_t TForm::Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  auto it = messageHandlers_.find(msg);
  if (it == messageHandlers_.end()) return 0;
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  // Copy the handler: it may register another for the same message.
  auto handler = it->second;
  handler(m);
  return m.Result;
}

TNotifyEvent TForm::FindHandler(const std::string& name) const {
  auto it = handlers_.find(name);
  if (it != handlers_.end()) return it->second;
  for (const auto& [key, handler] : handlers_)
    if (CompareText(key, name) == 0) return handler;
  return {};
}

void TForm::RegisterHandler(const std::string& name, TNotifyEvent handler) {
  handlers_[name] = std::move(handler);
}

void TForm::RegisterMessageHandler(unsigned msg, std::function<void(TMessage&)> handler) {
  messageHandlers_[msg] = std::move(handler);
}

// ---- TApplication ----

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
  if (!QApplication::instance()) qtApplication = std::make_unique<QApplication>(argc, argv);
  // The main form's close ends the loop, not the last window's.
  QApplication::setQuitOnLastWindowClosed(false);
  Application = this;
}

TApplication::~TApplication() {
  // The forms go while the toolkit still runs.
  DestroyComponents();
  mainForm_ = nullptr;
  Application = nullptr;
  qtApplication.reset();
}

void TApplication::Adopt(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
}

int TApplication::Run() {
  if (mainForm_ && !terminated_) mainForm_->Show();
  if (!terminated_ && mainForm_) {
    QEventLoop loop;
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

void TApplication::Invoke(const TNotifyEvent& handler, TObject* sender) {
  if (!handler) return;
  try {
    handler(sender);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("Unknown error"));
  }
}

void TApplication::ShowException(const std::exception& e) {
  // An allocation that fails outside the library's own checks is its
  // out-of-memory error too, not the runtime's "std::bad_alloc".
  if (dynamic_cast<const std::bad_alloc*>(&e)) {
    MessageDlg(EOutOfMemory().Message(), mtError, {mbOK}, 0);
    return;
  }
  MessageDlg(e.what(), mtError, {mbOK}, 0);
}

int RunMainBlock(const std::function<void()>& block) {
  try {
    block();
  } catch (const std::exception& e) {
    // Standard error gets the box's text too, for a terminal or a log.
    ReportToStderr(dynamic_cast<const std::bad_alloc*>(&e) ? EOutOfMemory().Message() : e.what());
    if (Application) Application->ShowException(e);
    return 1;
  } catch (...) {
    ReportToStderr("Unknown error");
    if (Application) Application->ShowException(Exception("Unknown error"));
    return 1;
  }
  return Application ? Application->ExitCode() : 0;
}

// ---- TScreen ----

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  // One override at most, so the toolkit's cursor stack stays balanced.
  if (QGuiApplication::instance()) {
    if (cursor_ == crHourGlass) QApplication::restoreOverrideCursor();
    if (cursor == crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  cursor_ = cursor;
}
