#include "Label.h"

#include <QEvent>
#include <QLabel>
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
    const QSize hint = text().size() > kMeasured ? LongHint() : sizeHint();
    resize(std::max(designSize.width(), hint.width()), std::max(designSize.height(), hint.height()));
  }
  QSize designSize;

 private:
  // Qt lays a label's whole text out three times to find its size; a
  // caption longer than kMeasured UTF-16 units is measured by its first
  // kMeasured, which are wider or taller than a screen already (at one
  // pixel or more a character, or a line each).
  static constexpr qsizetype kMeasured = 65536;
  QSize LongHint() const {
    qsizetype n = kMeasured;
    if (text()[n - 1].isHighSurrogate()) --n;
    QLabel probe;
    probe.setTextFormat(textFormat());
    probe.setFont(font());
    probe.setWordWrap(wordWrap());
    probe.setMargin(margin());
    probe.setIndent(indent());
    probe.setAlignment(alignment());
    probe.setText(text().left(n));
    return probe.sizeHint();
  }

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
};

}  // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner, std::make_unique<LabelImpl>()) {}

std::string TLabel::Caption() const { return S(WidgetOf<QLabel>(*this)->text()); }

void TLabel::SetCaption(const std::string& caption) {
  auto* label = static_cast<Label*>(Impl().widget.data());
  label->setText(Q(caption));
  label->Fit();
}

void RegisterLabelClass() {
  TDesignClass label;
  label.create = platform_internal::Factory<TLabel>();
  label.properties["Caption"] = platform_internal::StringSetter(&TLabel::SetCaption);
  RegisterDesignClass("TLabel", label, "TControl");
}
