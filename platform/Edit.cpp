#include "Edit.h"

#include <QAction>
#include <QKeySequence>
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
  bool typingOnly = false;  // a paste is not cut at `limit`
  State validate(QString& input, int& pos) const override {
    // A NUL character cannot be stored by either database engine: the box
    // does not take it, typed or pasted.
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
      if (input[i] != QChar(0)) continue;
      input.remove(i, 1);
      if (i < pos) --pos;
    }
    const int count = platform_internal::CharCountOf(input);
    // More than one character at once is a paste or a drop.
    const int bound = typingOnly && count > accepted_ + 1 ? 255 : limit;
    int excess = count - std::max(bound, std::min(accepted_, 255));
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
    nullKey = new QAction(edit());
    nullKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    nullKey->setShortcutContext(Qt::WidgetShortcut);
    nullKey->setEnabled(false);
    edit()->addAction(nullKey);
  }
  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget.data()); }
  void SetNullState(bool on) {
    null = on;
    edit()->setPlaceholderText(on ? placeholder : QString());
  }
  CharLimitValidator* validator;  // owned by the widget
  QAction* nullKey;               // Ctrl+Shift+Delete, owned by the widget
  QString programText;            // what SetText last set
  bool null = false;
  bool programNull = false;  // what the program last set: NULL or a text
  QString placeholder = QStringLiteral("NULL");
  void ApplyCtl3D(bool on) override {
    // A line edit has no frame shape of its own; the flat look is a plain
    // border drawn by a style sheet.
    edit()->setStyleSheet(on ? QString() : QStringLiteral("QLineEdit { border: 1px solid palette(dark); }"));
  }
};

}  // namespace

TEdit::TEdit(TComponent* owner) : TControl(owner, std::make_unique<EditImpl>()) {
  auto& impl = static_cast<EditImpl&>(Impl());
  QObject::connect(impl.nullKey, &QAction::triggered, impl.edit(), [&impl] {
    impl.edit()->clear();
    impl.SetNullState(true);
  });
  QObject::connect(impl.edit(), &QLineEdit::textEdited, impl.edit(), [this, &impl](const QString& text) {
    if (impl.null) impl.SetNullState(false);
    if (OnFull && platform_internal::CharCountOf(text) >= impl.validator->limit && impl.validator->limit < 255)
      OnFull(*this);
  });
}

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
  impl.SetNullState(false);
  impl.programNull = false;
  if (auto* form = dynamic_cast<TForm*>(Owner())) form->TextSetByProgram(*this);
}

std::string TEdit::ProgramText() const { return S(static_cast<const EditImpl&>(Impl()).programText); }

bool TEdit::Modified() const {
  const auto& impl = static_cast<const EditImpl&>(Impl());
  return WidgetOf<QLineEdit>(*this)->text() != impl.programText || impl.null != impl.programNull;
}

int TEdit::SelStart() const {
  const QLineEdit* edit = WidgetOf<QLineEdit>(*this);
  // The widget counts UTF-16 units; a character beyond them counts once.
  return platform_internal::CharCountOf(edit->text().left(edit->cursorPosition()));
}

void TEdit::SetNull() {
  SetText("");
  auto& impl = static_cast<EditImpl&>(Impl());
  impl.SetNullState(true);
  impl.programNull = true;
}

bool TEdit::IsNull() const { return static_cast<const EditImpl&>(Impl()).null; }

bool TEdit::AllowNull() const { return static_cast<const EditImpl&>(Impl()).nullKey->isEnabled(); }

void TEdit::SetAllowNull(bool allow) { static_cast<EditImpl&>(Impl()).nullKey->setEnabled(allow); }

std::string TEdit::Placeholder() const { return S(static_cast<const EditImpl&>(Impl()).placeholder); }

void TEdit::SetPlaceholder(const std::string& text) {
  auto& impl = static_cast<EditImpl&>(Impl());
  impl.placeholder = Q(text);
  impl.SetNullState(impl.null);
}

std::string TEdit::ToolTip() const { return S(WidgetOf<QLineEdit>(*this)->toolTip()); }

void TEdit::SetToolTip(const std::string& text) { WidgetOf<QLineEdit>(*this)->setToolTip(Q(text)); }

bool TEdit::ReadOnly() const { return WidgetOf<QLineEdit>(*this)->isReadOnly(); }

void TEdit::SetReadOnly(bool readOnly) { WidgetOf<QLineEdit>(*this)->setReadOnly(readOnly); }

int TEdit::MaxLength() const {
  return static_cast<const EditImpl&>(Impl()).validator->limit;
}

void TEdit::SetLimitTypingOnly(bool typingOnly) { static_cast<EditImpl&>(Impl()).validator->typingOnly = typingOnly; }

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
