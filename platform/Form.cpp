#include "Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "DesignRegistry.h"
#include "Edit.h"
#include "Exceptions.h"
#include "FormDesign.h"
#include "Label.h"
#include "ListBox.h"
#include "Memo.h"
#include "SysUtils.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"
#include "internal/FormLoader.h"

namespace {

// Moves the form's controls where their anchors take them for the size of
// its window now.
void FollowWindowSize(TForm& form) {
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(form.Components(i));
    if (c && c->Parent() == &form && c->Anchors() != TAnchors{}) platform_internal::FollowParent(*c);
  }
}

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
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // The window manager is told the smallest size; one that does not
    // keep to it is overruled.
    const QSize smallest = minimumSize();
    if (width() < smallest.width() || height() < smallest.height()) resize(size().expandedTo(smallest));
    if (form_) FollowWindowSize(*form_);
  }

 private:
  TForm* form_;
};

// The status line: one line of plain text along the bottom of the form's
// window, across its width, kept there when the window is resized.
class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget* form) : QLabel(form) {
    setObjectName(QStringLiteral("platform_status_line"));
    setTextFormat(Qt::PlainText);
    form->installEventFilter(this);
  }
  void Place() {
    const QWidget* form = parentWidget();
    const int margin = platform_internal::ToScreen(15);
    const int height = sizeHint().height();
    setGeometry(margin, form->height() - height - platform_internal::ToScreen(6), std::max(0, form->width() - 2 * margin),
                height);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)) Place();
    return false;
  }
};

struct FormImpl : platform_internal::ControlImpl {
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
  void ApplyGeometry() override {
    // The design size is the smallest (the window manager is told so too);
    // set before the size, which the old smallest size would clamp.
    if (widget) widget->setMinimumSize(platform_internal::ToScreen(width), platform_internal::ToScreen(height));
    ControlImpl::ApplyGeometry();
  }
  static std::string S(const QString& s) { return s.toStdString(); }

  std::string fontName;
  int fontHeight = 0;
  QPointer<StatusLine> status;
  std::map<std::uint16_t, QShortcut*> keys;  // owned by the widget
};

FormImpl& FormImplOf(const TForm& f) { return static_cast<FormImpl&>(f.Impl()); }

TFormHost* formHost = nullptr;

bool IsBox(const TControl& c) {
  return dynamic_cast<const TEdit*>(&c) || dynamic_cast<const TMemo*>(&c) || dynamic_cast<const TListBox*>(&c);
}

// Gives each label that its design leaves without a focus control the box
// that it captions: on the same row (the label's middle within the box's
// height) and just right of it (from a few design pixels of overlap to a
// quarter inch of space between the label's right edge and the box's left
// edge), the nearest such box, one label to a box. A box that a design
// label names already, or that has a name of its own, is not taken.
void PairLabelsWithBoxes(TForm& form) {
  constexpr int kMostOverlap = 4;
  constexpr int kMostGap = 30;
  std::vector<TLabel*> labels;
  std::vector<TControl*> boxes;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(form.Components(i));
    if (!c || c->Parent() != &form) continue;
    if (auto* label = dynamic_cast<TLabel*>(c)) labels.push_back(label);
    else if (IsBox(*c)) boxes.push_back(c);
  }
  auto taken = [&](const TControl* box) {
    if (!box->Impl().widget->accessibleName().isEmpty()) return true;
    for (const TLabel* l : labels)
      if (l->FocusControl() == box) return true;
    return false;
  };
  for (TLabel* label : labels) {
    if (label->FocusControl()) continue;
    const int right = label->Left() + label->Width();
    const int middle2 = 2 * label->Top() + label->Height();  // twice the middle
    TControl* best = nullptr;
    int bestGap = 0;
    for (TControl* box : boxes) {
      const int gap = box->Left() - right;
      if (gap < -kMostOverlap || gap > kMostGap) continue;
      if (middle2 < 2 * box->Top() || middle2 > 2 * (box->Top() + box->Height())) continue;
      if (best && std::abs(gap) >= std::abs(bestGap)) continue;
      if (taken(box)) continue;
      best = box;
      bestGap = gap;
    }
    if (best) label->SetFocusControl(best);
  }
}

}  // namespace

void SetFormHost(TFormHost* host) { formHost = host; }

// ---- TForm ----

TForm::TForm(TComponent* owner, std::string designResource)
    : TControl(owner, std::make_unique<FormImpl>(this)), designResource_(std::move(designResource)) {
  Impl().ApplyGeometry();
}

TForm::~TForm() {
  DestroyComponents();
  if (formHost) formHost->FormDestroyed(this);
}

void TForm::InitializeForm() {
  if (designResource_.empty()) {
    Initialize([] {}, "");
    return;
  }
  InitializeFormFromText(DesignResourceText(designResource_), designResource_);
}

void TForm::InitializeFormFromText(const std::string& designText, const std::string& resourceName) {
  Initialize([&] { platform_internal::LoadDesign(*this, designText, resourceName); }, resourceName);
}

void TForm::Initialize(const std::function<void()>& load, const std::string& resourceName) {
  // However the load ends, the form is loading no more and nothing waits.
  struct Loading {
    TForm& form;
    explicit Loading(TForm& f) : form(f) { form.loading_ = true; }
    ~Loading() {
      form.loading_ = false;
      form.deferred_.clear();
    }
  } loading(*this);
  load();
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
  platform_internal::ApplyTabOrder(*this);
  PairLabelsWithBoxes(*this);
  // Loaded may add components (it should not), so count afresh each turn.
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent& c = *Components(i);
    try {
      c.Loaded();
    } catch (const std::exception& e) {
      LoadingFault(c, DesignLine(c), e);
      throw;
    }
  }
  // The form's own loaded step, once its components are ready.
  Loaded();
  // Then the handlers that waited for it; what they ask for runs at once.
  loading_ = false;
  const std::vector<DeferredHandler> deferred = std::exchange(deferred_, {});
  for (const DeferredHandler& d : deferred) {
    try {
      d.handler(d.sender);
    } catch (const std::exception& e) {
      const auto* at = dynamic_cast<const TComponent*>(d.sender);
      LoadingFault(at ? *at : *this, d.line, e);
      throw;
    }
  }
  if (refuseCreateFaults_) CallEventHandlerRaising(OnCreate, this);
  else CallEventHandler(OnCreate, this);
}

void TForm::LoadingFault(const TComponent& /*at*/, int /*line*/, const std::exception& /*fault*/) {}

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
    // Designs keep to kDesignFontHeight; a larger height from code makes
    // the largest font the designs can.
    const int magnitude = static_cast<int>(std::min<long long>(std::llabs(static_cast<long long>(height)),
                                                               platform_internal::kDesignFontHeight.high));
    const int target = std::max(1, platform_internal::ToScreen(magnitude));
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
  if (formHost) formHost->FormClosed(this);
}

void TForm::SetStatusText(const std::string& text) {
  FormImpl& impl = FormImplOf(*this);
  if (text.empty()) {
    if (impl.status) impl.status->hide();
    return;
  }
  if (!impl.status) impl.status = new StatusLine(impl.widget);
  impl.status->setText(QString::fromStdString(text));
  impl.status->Place();
  impl.status->show();
}

std::string TForm::StatusText() const {
  const FormImpl& impl = FormImplOf(*this);
  return impl.status && !impl.status->isHidden() ? impl.status->text().toStdString() : "";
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

int TForm::DesignLine(const TComponent& component) const {
  auto it = designLines_.find(&component);
  return it == designLines_.end() ? 0 : it->second;
}

void platform_internal::NoteDesignLine(TForm& form, const TComponent& component, int line) {
  form.designLines_[&component] = line;
}

void platform_internal::RunDesignHandler(TForm& form, const TNotifyEvent& handler, TObject* sender, int line) {
  // The form and its components are not all ready before the form's own
  // loaded step has run: a handler may find its fields unset.
  if (form.loading_) {
    form.deferred_.push_back({handler, sender, line});
    return;
  }
  handler(sender);
}

void TForm::SetKeyHandler(std::uint16_t key, TNotifyEvent handler) {
  if (key != VK_ESCAPE) throw Exception("a form cannot take the key " + std::to_string(key));
  FormImpl& impl = FormImplOf(*this);
  auto it = impl.keys.find(key);
  if (it != impl.keys.end()) {
    delete it->second;
    impl.keys.erase(it);
  }
  if (!handler) return;
  // A shortcut of the window: it fires whichever of its controls has the
  // focus, before that control sees the key.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), impl.widget);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, shortcut,
                   [this, handler = std::move(handler)] { CallEventHandler(handler, this); });
  impl.keys[key] = shortcut;
}

void TForm::RegisterHandler(const std::string& name, TNotifyEvent handler) {
  handlers_[name] = std::move(handler);
}

void TForm::RegisterMessageHandler(unsigned msg, std::function<void(TMessage&)> handler) {
  messageHandlers_[msg] = std::move(handler);
}

void RegisterFormClass() {
  using platform_internal::As;
  TDesignClass form;  // no factory: forms are made by their own code
  form.properties["Caption"] = platform_internal::StringSetter(&TForm::SetCaption);
  form.properties["Font.Name"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    TForm& f = As<TForm>(c);
    f.SetFont(DesignString(v), f.FontHeight());
  };
  form.properties["Font.Height"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    TForm& f = As<TForm>(c);
    f.SetFont(f.FontName(), platform_internal::DesignInteger(v, platform_internal::kDesignFontHeight));
  };
  form.properties["OnCreate"] = platform_internal::HandlerSetter(&TForm::OnCreate);
  RegisterDesignClass("TForm", form, "TControl");
}
