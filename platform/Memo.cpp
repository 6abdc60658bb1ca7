#include "Memo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

#include "DesignRegistry.h"
#include "Exceptions.h"
#include "Form.h"
#include "internal/CharLimit.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using platform_internal::ApplyFrame;
using platform_internal::Q;
using platform_internal::S;
using platform_internal::WidgetOf;

namespace {

// The memo holds at most 255 characters of the user's typing and pasting,
// as Text() reads them (a line break is one), and no NUL character, which
// neither database engine can store. After each key, input method event
// and paste or drop, what the user added beyond `limit` is taken off the
// end of the text just added, whole characters only, and so are the NUL
// characters in it; the rest of the text stays. A text that the program set
// longer than `limit` may stay as long, but the user does not lengthen it.
class MemoWidget : public QPlainTextEdit {
 public:
  int limit = 255;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    Limited([&] { QPlainTextEdit::keyPressEvent(e); });
  }
  void inputMethodEvent(QInputMethodEvent* e) override {
    Limited([&] { QPlainTextEdit::inputMethodEvent(e); });
  }
  void insertFromMimeData(const QMimeData* source) override {
    Limited([&] { QPlainTextEdit::insertFromMimeData(source); });
  }

 private:
  template <class F>
  void Limited(F&& edit) {
    if (editing_) return edit();  // a paste inside a key press
    editing_ = true;
    const QString before = toPlainText();
    edit();
    editing_ = false;
    Trim(before);
  }

  // Takes off what the last edit added beyond the limit, and its NULs.
  void Trim(const QString& before) {
    const QString after = toPlainText();
    if (after == before) return;
    // The edit replaced before[start, before.size() - tail) with
    // after[start, end), which ends at the cursor where it can (typing and
    // pasting leave the cursor after what they added); neither end splits
    // a surrogate pair. The text's positions are the document's.
    const int nb = static_cast<int>(before.size()), na = static_cast<int>(after.size());
    const int caret = std::clamp(textCursor().position(), 0, na);
    int start = 0, tail = 0;
    while (tail < std::min(nb, na - caret) && before[nb - 1 - tail] == after[na - 1 - tail]) ++tail;
    while (start < nb - tail && start < na - tail && before[start] == after[start]) ++start;
    if (start > 0 && after[start - 1].isHighSurrogate()) --start;
    if (tail > 0 && after[na - tail].isLowSurrogate()) --tail;
    const int end = na - tail;
    QString added = after.mid(start, end - start);
    QString kept = added;
    kept.remove(QChar(0));
    int excess = platform_internal::CharCountOf(after) - (static_cast<int>(added.size()) - static_cast<int>(kept.size())) -
                 std::max(limit, std::min(platform_internal::CharCountOf(before), 255));
    int keptEnd = static_cast<int>(kept.size());
    platform_internal::DropCharsBefore(kept, keptEnd, excess);
    if (kept == added) return;
    // One step for undo with the edit itself.
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(kept);
    cursor.endEditBlock();
    setTextCursor(cursor);
  }

  bool editing_ = false;
};

struct MemoImpl : platform_internal::ControlImpl {
  MemoImpl() : ControlImpl(new MemoWidget) {
    width = 230;
    height = 110;
  }
  QPlainTextEdit* memo() const { return static_cast<QPlainTextEdit*>(widget.data()); }
  void ApplyCtl3D(bool on) override { ApplyFrame(memo(), on); }
  // What the program last made the text (SetText, Lines).
  void ProgramSet() { programText = memo()->toPlainText(); }
  QString programText;
};

// The memo's lines are its document's paragraphs: an empty memo has one
// empty line, and every change goes straight to the widget.
class MemoLines : public TStrings {
 public:
  explicit MemoLines(MemoImpl* impl) : impl_(impl), memo_(impl->memo()) {
    // An empty document cannot tell "no text" from "one empty line"; after
    // Add("") on an empty memo the next Add must keep that line, unless
    // the text has been changed meanwhile.
    watch_ = QObject::connect(memo_->document(), &QTextDocument::contentsChanged, memo_, [this] {
      if (!adding_) emptyLineAdded_ = false;
    });
  }
  ~MemoLines() override { QObject::disconnect(watch_); }
  int Count() const override { return memo_->document()->blockCount(); }
  std::string Strings(int index) const override { return S(Block(index).text()); }
  void SetStrings(int index, const std::string& s) override {
    QTextCursor cursor(Block(index));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(Q(s));
    impl_->ProgramSet();
  }
  TObject* Objects(int index) const override {
    Block(index);
    return nullptr;
  }
  int AddObject(const std::string& s, TObject* object) override {
    const int index = Append(s, object);
    impl_->ProgramSet();
    return index;
  }
  void Clear() override {
    memo_->clear();
    emptyLineAdded_ = false;
    impl_->ProgramSet();
  }
  void SetText(const std::string& text) override {
    emptyLineAdded_ = false;
    std::string t = text;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    if (!t.empty() && t.back() == '\r') t.pop_back();
    QString q = Q(t);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo_->setPlainText(q);
    impl_->ProgramSet();
  }
  // A design's lines: what Clear and then Add of each line make, set in
  // one step (not a copy of the whole text after each line).
  void SetLines(const std::vector<std::string>& lines) {
    emptyLineAdded_ = false;
    if (lines.size() == 1 && lines.front().empty()) {
      // One empty line: the document cannot hold it apart from no text.
      memo_->clear();
      emptyLineAdded_ = true;
    } else {
      QString text;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += QLatin1Char('\n');
        text += Q(lines[i]);
      }
      memo_->setPlainText(text);
    }
    impl_->ProgramSet();
  }

 private:
  int Append(const std::string& s, TObject*) {
    QTextDocument* doc = memo_->document();
    if (doc->isEmpty()) {
      if (s.empty() && !emptyLineAdded_) {
        emptyLineAdded_ = true;
        return 0;
      }
      adding_ = true;
      memo_->setPlainText((emptyLineAdded_ ? QStringLiteral("\n") : QString()) + Q(s));
      adding_ = false;
      emptyLineAdded_ = false;
      return Count() - 1;
    }
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(Q(s));
    return Count() - 1;
  }
  QTextBlock Block(int index) const {
    if (index < 0 || index >= Count()) throw EListError();
    return memo_->document()->findBlockByNumber(index);
  }
  MemoImpl* impl_;
  QPlainTextEdit* memo_;
  QMetaObject::Connection watch_;
  bool adding_ = false;
  bool emptyLineAdded_ = false;
};

}  // namespace

TMemo::TMemo(TComponent* owner) : TControl(owner, std::make_unique<MemoImpl>()) {
  lines_ = std::make_unique<MemoLines>(static_cast<MemoImpl*>(&Impl()));
}

TMemo::~TMemo() = default;

TStrings& TMemo::Lines() { return *lines_; }

std::string TMemo::Text() const { return S(WidgetOf<QPlainTextEdit>(*this)->toPlainText()); }

void TMemo::SetText(const std::string& text) {
  WidgetOf<QPlainTextEdit>(*this)->setPlainText(Q(text));
  static_cast<MemoImpl&>(Impl()).ProgramSet();
  if (auto* form = dynamic_cast<TForm*>(Owner())) form->TextSetByProgram(*this);
}

std::string TMemo::ProgramText() const { return S(static_cast<const MemoImpl&>(Impl()).programText); }

bool TMemo::Modified() const {
  const auto& impl = static_cast<const MemoImpl&>(Impl());
  return impl.memo()->toPlainText() != impl.programText;
}

int TMemo::MaxLength() const { return WidgetOf<MemoWidget>(*this)->limit; }

void TMemo::SetMaxLength(int length) {
  WidgetOf<MemoWidget>(*this)->limit = length >= 1 && length <= 255 ? length : 255;
}

void RegisterMemoClass() {
  TDesignClass memo;
  memo.create = platform_internal::Factory<TMemo>();
  memo.properties["Lines"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    static_cast<MemoLines&>(platform_internal::As<TMemo>(c).Lines()).SetLines(DesignStrings(v));
  };
  memo.properties["MaxLength"] = platform_internal::BoundedIntegerSetter(&TMemo::SetMaxLength, platform_internal::kDesignLength);
  RegisterDesignClass("TMemo", memo, "TControl");
}
