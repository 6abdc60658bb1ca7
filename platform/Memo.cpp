#include "Memo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "DesignRegistry.h"
#include "Exceptions.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using vcl_internal::ApplyFrame;
using vcl_internal::Q;
using vcl_internal::S;
using vcl_internal::WidgetOf;

namespace {

struct MemoImpl : vcl_internal::ControlImpl {
  MemoImpl() : ControlImpl(new QPlainTextEdit) {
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
}

bool TMemo::Modified() const {
  const auto& impl = static_cast<const MemoImpl&>(Impl());
  return impl.memo()->toPlainText() != impl.programText;
}

void RegisterMemoClass() {
  TDesignClass memo;
  memo.create = vcl_internal::Factory<TMemo>();
  memo.properties["Lines"] = vcl_internal::StringsSetter(&TMemo::Lines);
  RegisterDesignClass("TMemo", memo, "TControl");
}
