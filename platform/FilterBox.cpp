/*
 * Builds the filter box from a line edit with a count label laid over its right end, and turns the
 * user's edits into OnChange calls. Typing reaches OnChange through the textEdited signal, while
 * Escape and Down are taken earlier by an event filter on the edit. Text set by the program raises
 * no event. The count is text that the program supplies; nothing here works it out or links it to
 * the list.
 */
#include "FilterBox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "DesignRegistry.h"
#include "ListBox.h"
#include "Translate.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using platform_internal::Q;
using platform_internal::S;

namespace {

// The count sits inside the box at its right; typed text stops short of it.
class FilterEdit : public QLineEdit {
 public:
  FilterEdit() : count(new QLabel(this)) {
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    count->setForegroundRole(QPalette::PlaceholderText);
  }
  void SetCount(const QString& text) {
    count->setText(text);
    Place();
  }
  QLabel* count;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLineEdit::resizeEvent(e);
    Place();
  }

 private:
  void Place() {
    // The label is 6 pixels wider than its text, and the same width becomes the right text margin.
    // An empty count gives 0, so typing gets the full width back.
    const int w = count->text().isEmpty() ? 0 : count->sizeHint().width() + 6;
    count->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, w, 0);
  }
};

struct FilterImpl : platform_internal::ControlImpl {
  FilterImpl() : ControlImpl(new FilterEdit), edit(static_cast<FilterEdit*>(widget.data())) {
    edit->setPlaceholderText(Q(Tr("FilterBox", "Filter")));
    width = 180;
    height = 26;
  }
  FilterEdit* edit;
  void ApplyCtl3D(bool on) override {
    edit->setStyleSheet(on ? QString() : QStringLiteral("QLineEdit { border: 1px solid palette(dark); }"));
  }
};

FilterImpl& ImplOf(const TFilterBox& box) { return static_cast<FilterImpl&>(box.Impl()); }

// Escape empties a box that holds text, before the window's own Escape.
class FilterKeys : public QObject {
 public:
  explicit FilterKeys(TFilterBox& box) : QObject(ImplOf(box).edit), box_(box) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    QLineEdit* edit = ImplOf(box_).edit;
    // Down goes on to the list that the box narrows.
    if (e->type() == QEvent::KeyPress && k->key() == Qt::Key_Down && box_.ListBox() && box_.ListBox()->Enabled()) {
      box_.ListBox()->SetFocus();
      return true;
    }
    if (k->key() != Qt::Key_Escape || edit->text().isEmpty()) return false;
    // Accepting the ShortcutOverride makes Qt deliver Escape as a key press instead of firing a
    // window shortcut such as the form's Escape handler; the clearing waits for that press.
    e->accept();
    if (e->type() == QEvent::KeyPress) {
      // clear() does not emit textEdited, so OnChange is called by hand.
      edit->clear();
      CallEventHandler(box_.OnChange, &box_);
    }
    return true;
  }

 private:
  TFilterBox& box_;
};

}  // namespace

std::string GroupedNumber(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // Works from the right so that earlier insertions do not shift later places: 1234567 gets a
  // comma at 4, then at 1, giving 1,234,567; 503 starts at 0 and gets none.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (n < 0 ? "-" : "") + digits;
}

TFilterBox::TFilterBox(TComponent* owner) : TControl(owner, std::make_unique<FilterImpl>()) {
  FilterImpl& impl = ImplOf(*this);
  // The edit owns the filter and deletes it.
  impl.edit->installEventFilter(new FilterKeys(*this));
  // No label names the box; a design may name it otherwise.
  SetAccessibleName(Tr("FilterBox", "Filter"));
  QObject::connect(impl.edit, &QLineEdit::textEdited, impl.edit, [this] { CallEventHandler(OnChange, this); });
}

std::string TFilterBox::Text() const { return S(ImplOf(*this).edit->text()); }

void TFilterBox::SetText(const std::string& text) {
  ImplOf(*this).edit->setText(Q(text));
}

std::string TFilterBox::CountText() const { return S(ImplOf(*this).edit->count->text()); }
void TFilterBox::SetCountText(const std::string& text) { ImplOf(*this).edit->SetCount(Q(text)); }

std::string FilterCountText(long long shown, long long all) {
  return TrArgs(Tr("FilterBox", "%1 of %2"), {GroupedNumber(shown), GroupedNumber(all)});
}

void RegisterFilterBoxClass() {
  TDesignClass c;
  c.create = platform_internal::Factory<TFilterBox>();
  c.properties["ListBox"] = platform_internal::ReferenceSetter(&TFilterBox::SetListBox, "a list box");
  RegisterDesignClass("TFilterBox", c, "TControl");
}
