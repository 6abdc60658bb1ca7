#include "Edit.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

#include "DesignRegistry.h"
#include "Form.h"
#include "ShortString.h"
#include "internal/CharLimit.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using platform_internal::Q;
using platform_internal::S;
using platform_internal::WidgetOf;

namespace {

// The edit box holds at most 255 characters, none of them NUL. QLineEdit's
// own limit counts UTF-16 units and may cut a character outside the Basic
// Multilingual Plane in half, so the widget's limit is wide and this
// validator keeps the count of characters: what would go beyond 255 is
// dropped from the text just inserted (before the cursor), whole characters
// only. Typing also stops at the box's MaxLength (`limit`); a text that the
// program set longer than that may stay as long, but typing does not
// lengthen it.
class CharLimitValidator : public QValidator {
 public:
  using QValidator::QValidator;
  int limit = 255;
  State validate(QString& input, int& pos) const override {
    // A NUL character cannot be stored by either database engine: the box
    // does not take it, typed or pasted.
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
      if (input[i] != QChar(0)) continue;
      input.remove(i, 1);
      if (i < pos) --pos;
    }
    int excess = platform_internal::CharCountOf(input) - std::max(limit, std::min(accepted_, 255));
    platform_internal::DropCharsBefore(input, pos, excess);
    int end = static_cast<int>(input.size());
    platform_internal::DropCharsBefore(input, end, excess);
    if (pos > input.size()) pos = static_cast<int>(input.size());
    accepted_ = platform_internal::CharCountOf(input);
    return Acceptable;
  }

 private:
  mutable int accepted_ = 0;  // the characters of the text last accepted
};

struct EditImpl : platform_internal::ControlImpl {
  EditImpl() : ControlImpl(new QLineEdit), validator(new CharLimitValidator(widget.data())) {
    edit()->setMaxLength(2 * 255);
    edit()->setValidator(validator);
    width = 150;
    height = 26;
  }
  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget.data()); }
  CharLimitValidator* validator;  // owned by the widget
  QString programText;            // what SetText last set
  void ApplyCtl3D(bool on) override {
    // A line edit has no frame shape of its own; the flat look is a plain
    // border drawn by a style sheet.
    edit()->setStyleSheet(on ? QString() : QStringLiteral("QLineEdit { border: 1px solid palette(dark); }"));
  }
};

}  // namespace

TEdit::TEdit(TComponent* owner) : TControl(owner, std::make_unique<EditImpl>()) {}

std::string TEdit::Text() const { return S(WidgetOf<QLineEdit>(*this)->text()); }

void TEdit::SetText(const std::string& text) {
  // The widget runs the validator on a text set by the program too; only
  // the user's typing stops at MaxLength.
  EditImpl& impl = static_cast<EditImpl&>(Impl());
  CharLimitValidator& validator = *impl.validator;
  const int limit = validator.limit;
  validator.limit = 255;
  QLineEdit* edit = WidgetOf<QLineEdit>(*this);
  edit->setText(Q(CutToChars(text, 255)));
  // The box shows the start of a text longer than it is wide, as a reader
  // reads it (the widget would put the cursor, and so the view, at its end).
  edit->setCursorPosition(0);
  validator.limit = limit;
  impl.programText = edit->text();
  if (auto* form = dynamic_cast<TForm*>(Owner())) form->TextSetByProgram(*this);
}

std::string TEdit::ProgramText() const { return S(static_cast<const EditImpl&>(Impl()).programText); }

bool TEdit::Modified() const {
  return WidgetOf<QLineEdit>(*this)->text() != static_cast<const EditImpl&>(Impl()).programText;
}

int TEdit::SelStart() const {
  const QLineEdit* edit = WidgetOf<QLineEdit>(*this);
  // The widget counts UTF-16 units; a character beyond them counts once.
  return platform_internal::CharCountOf(edit->text().left(edit->cursorPosition()));
}

bool TEdit::ReadOnly() const { return WidgetOf<QLineEdit>(*this)->isReadOnly(); }

void TEdit::SetReadOnly(bool readOnly) { WidgetOf<QLineEdit>(*this)->setReadOnly(readOnly); }

int TEdit::MaxLength() const {
  return static_cast<const EditImpl&>(Impl()).validator->limit;
}

void TEdit::SetMaxLength(int length) {
  static_cast<EditImpl&>(Impl()).validator->limit = length >= 1 && length <= 255 ? length : 255;
}

void RegisterEditClass() {
  TDesignClass edit;
  edit.create = platform_internal::Factory<TEdit>();
  edit.properties["Text"] = platform_internal::StringSetter(&TEdit::SetText);
  edit.properties["MaxLength"] = platform_internal::BoundedIntegerSetter(&TEdit::SetMaxLength, platform_internal::kDesignLength);
  RegisterDesignClass("TEdit", edit, "TControl");
}
