#include "Label.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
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
    const QSize hint = Hint();
    resize(std::max(designSize.width(), hint.width()), std::max(designSize.height(), hint.height()));
  }
  // After the text has changed.
  void SetCaption(const QString& caption) {
    setText(caption);
    hintValid_ = false;
    Fit();
  }
  QSize designSize;

 protected:
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange ||
        e->type() == QEvent::LayoutDirectionChange)
      hintValid_ = false;
    if (e->type() == QEvent::FontChange) Fit();
  }

 private:
  // The size Qt's label gives its text (QLabel::sizeHint), kept until the
  // text, font or style changes.
  QSize Hint() {
    if (hintValid_) return hint_;
    ensurePolished();
    const QString& caption = text();
    if (caption.size() > kMeasured) {
      // Measured by its first kMeasured units, which are wider or taller
      // than a screen already (at one pixel or more a character, or a line
      // each).
      qsizetype n = kMeasured;
      if (caption[n - 1].isHighSurrogate()) --n;
      hint_ = TextHint(caption.left(n));
    } else if (Plain(caption)) {
      hint_ = TextHint(caption);
    } else {
      hint_ = sizeHint();
    }
    hintValid_ = true;
    return hint_;
  }

  // A text that QLabel::sizeHint measures as TextHint does: QLabel lays it
  // out three times (for its minimum size too); TextHint once.
  bool Plain(const QString& caption) const {
    return !caption.isEmpty() && !caption.contains(QLatin1Char('\t')) && !caption.isRightToLeft() &&
           textFormat() == Qt::PlainText && !wordWrap();
  }

  // What QLabel::sizeHint gives a plain text without word wrap: its
  // bounding box in the label's font within 2000 pixels' width, with the
  // margin, indent and frame.
  QSize TextHint(const QString& caption) const {
    const QFontMetrics fm = fontMetrics();
    int hextra = 2 * margin(), vextra = hextra;
    int m = indent();
    if (m < 0 && frameWidth()) m = fm.horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    if (m > 0) {
      if ((align & Qt::AlignLeft) || (align & Qt::AlignRight)) hextra += m;
      if ((align & Qt::AlignTop) || (align & Qt::AlignBottom)) vextra += m;
    }
    const QMargins cm = contentsMargins();
    const int flags = static_cast<int>((align & ~(Qt::AlignVCenter | Qt::AlignHCenter)).toInt());
    const int width = 2000 - (hextra + cm.left() + cm.right());
    const QRect box = fm.boundingRect(0, 0, width, 2000, flags, caption);
    const QSize size(box.width() + hextra + cm.left() + cm.right(), box.height() + vextra + cm.top() + cm.bottom());
    return size.expandedTo(minimumSize());
  }

  static constexpr qsizetype kMeasured = 65536;
  QSize hint_;
  bool hintValid_ = false;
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
  static_cast<Label*>(Impl().widget.data())->SetCaption(Q(caption));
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
