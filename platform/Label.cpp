#include "Label.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <algorithm>

#include "DesignRegistry.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using platform_internal::Q;
using platform_internal::S;
using platform_internal::WidgetOf;

namespace {

// A label sizes itself to its text, as labels do by default: its design
// width and height are the least it takes, so a font wider than the one the
// design was drawn with never cuts the caption.
class Label : public QLabel {
 public:
  void Fit() {
    const QSize hint = sizeHint();
    resize(std::max(designSize.width(), hint.width()), std::max(designSize.height(), hint.height()));
  }
  QSize designSize;

 protected:
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) Fit();
  }
};

struct LabelImpl : platform_internal::ControlImpl {
  LabelImpl() : ControlImpl(new Label) {
    width = 60;
    height = 20;
    tabStop = false;
    label()->setTextFormat(Qt::PlainText);
  }
  Label* label() const { return static_cast<Label*>(widget.data()); }
  void ApplyGeometry() override {
    ControlImpl::ApplyGeometry();
    if (!widget) return;
    label()->designSize = widget->size();
    label()->Fit();
  }
  Qt::FocusPolicy TabStopPolicy() const override { return Qt::NoFocus; }
  Qt::FocusPolicy NonTabStopPolicy() const override { return Qt::NoFocus; }

  // Names the focus control by the caption. The label is the box's buddy,
  // which tells assistive technology both the name and the label relation;
  // but a buddy turns an "&" of the caption into an underlined accelerator,
  // so a caption with one names the box directly instead and keeps its look.
  // A list is named directly too: Qt names item views by their own name only.
  void ApplyFocusControl() {
    Label* l = label();
    if (!l) return;
    // A name that the label set earlier goes, unless someone renamed the box.
    if (named && named->accessibleName() == namedText) named->setAccessibleName(QString());
    named = nullptr;
    namedText.clear();
    const bool ampersand = box && l->text().contains(QLatin1Char('&'));
    l->setBuddy(ampersand ? nullptr : box.data());
    const bool direct = ampersand || qobject_cast<QAbstractItemView*>(box.data());
    if (direct && box->accessibleName().isEmpty()) {
      box->setAccessibleName(l->text());
      named = box;
      namedText = l->text();
    }
  }
  QPointer<QWidget> box;    // the focus control's widget
  QPointer<QWidget> named;  // the box whose name the label set itself
  QString namedText;        // the name it set
};

}  // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner, std::make_unique<LabelImpl>()) {}

std::string TLabel::Caption() const { return S(WidgetOf<QLabel>(*this)->text()); }

void TLabel::SetCaption(const std::string& caption) {
  auto* label = static_cast<Label*>(Impl().widget.data());
  label->setText(Q(caption));
  label->Fit();
  static_cast<LabelImpl&>(Impl()).ApplyFocusControl();
}

TControl* TLabel::FocusControl() const {
  const auto& impl = static_cast<const LabelImpl&>(Impl());
  return impl.box ? platform_internal::ControlOf(impl.box) : nullptr;
}

void TLabel::SetFocusControl(TControl* control) {
  auto& impl = static_cast<LabelImpl&>(Impl());
  impl.box = control && control != this ? control->Impl().widget.data() : nullptr;
  impl.ApplyFocusControl();
}

void RegisterLabelClass() {
  TDesignClass label;
  label.create = platform_internal::Factory<TLabel>();
  label.properties["Caption"] = platform_internal::StringSetter(&TLabel::SetCaption);
  label.properties["FocusControl"] = platform_internal::ReferenceSetter(&TLabel::SetFocusControl, "a control");
  RegisterDesignClass("TLabel", label, "TControl");
}
