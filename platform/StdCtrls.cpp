#include "StdCtrls.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>
#include <cmath>
#include <vector>

#include "Events.h"
#include "Exceptions.h"
#include "ShortString.h"
#include "internal/ControlImpl.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Flat controls get a plain one-pixel frame; three-dimensional ones keep
// the style's sunken panel.
void ApplyFrame(QFrame* frame, bool ctl3D) {
  if (ctl3D) {
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
  } else {
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
  }
}

template <class W>
W* WidgetOf(const TControl& c) {
  return static_cast<W*>(c.Impl().widget.data());
}

// ---- edit box ----

// The edit box holds at most 255 characters. QLineEdit's own limit counts
// UTF-16 units and may cut a character outside the Basic Multilingual Plane
// in half, so the widget's limit is wide and this validator keeps the count
// of characters: what would go beyond 255 is dropped from the text just
// inserted (before the cursor), whole characters only.
class CharLimitValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    int count = 0;
    for (QChar c : input)
      if (!c.isLowSurrogate()) ++count;
    int excess = count - 255;
    while (excess > 0 && pos > 0) {
      int start = pos - 1;
      if (start > 0 && input[start].isLowSurrogate() && input[start - 1].isHighSurrogate()) --start;
      input.remove(start, pos - start);
      pos = start;
      --excess;
    }
    while (excess > 0 && !input.isEmpty()) {
      int start = input.size() - 1;
      if (start > 0 && input[start].isLowSurrogate() && input[start - 1].isHighSurrogate()) --start;
      input.truncate(start);
      --excess;
    }
    if (pos > input.size()) pos = input.size();
    return Acceptable;
  }
};

struct EditImpl : vcl_internal::ControlImpl {
  EditImpl() : ControlImpl(new QLineEdit) {
    edit()->setMaxLength(2 * 255);
    edit()->setValidator(new CharLimitValidator(edit()));
    width = 150;
    height = 26;
  }
  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget.data()); }
  void ApplyCtl3D(bool on) override {
    // A line edit has no frame shape of its own; the flat look is a plain
    // border drawn by a style sheet.
    edit()->setStyleSheet(on ? QString() : QStringLiteral("QLineEdit { border: 1px solid palette(dark); }"));
  }
};

// ---- memo ----

struct MemoImpl : vcl_internal::ControlImpl {
  MemoImpl() : ControlImpl(new QPlainTextEdit) {
    width = 230;
    height = 110;
  }
  QPlainTextEdit* memo() const { return static_cast<QPlainTextEdit*>(widget.data()); }
  void ApplyCtl3D(bool on) override { ApplyFrame(memo(), on); }
};

// The memo's lines are its document's paragraphs: an empty memo has one
// empty line, and every change goes straight to the widget.
class MemoLines : public TStrings {
 public:
  explicit MemoLines(QPlainTextEdit* memo) : memo_(memo) {
    // An empty document cannot tell "no text" from "one empty line"; after
    // Add("") on an empty memo the next Add must keep that line, unless
    // the text has been changed meanwhile.
    watch_ = QObject::connect(memo->document(), &QTextDocument::contentsChanged, memo, [this] {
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
  }
  TObject* Objects(int index) const override {
    Block(index);
    return nullptr;
  }
  int AddObject(const std::string& s, TObject*) override {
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
  void Clear() override {
    memo_->clear();
    emptyLineAdded_ = false;
  }
  void SetText(const std::string& text) override {
    emptyLineAdded_ = false;
    std::string t = text;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    if (!t.empty() && t.back() == '\r') t.pop_back();
    QString q = Q(t);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo_->setPlainText(q);
  }

 private:
  QTextBlock Block(int index) const {
    if (index < 0 || index >= Count()) throw EListError();
    return memo_->document()->findBlockByNumber(index);
  }
  QPlainTextEdit* memo_;
  QMetaObject::Connection watch_;
  bool adding_ = false;
  bool emptyLineAdded_ = false;
};

// ---- list box ----

// The list's items live here, in plain vectors. New rows are announced to
// the view in batches: one insertion for all rows added since the last
// announcement, on the next turn of the event loop or as soon as the view
// or its selection is consulted. A million Add calls thus cost a million
// vector appends and one model notification.
class ListModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : announced_;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= announced_) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Q(texts_[index.row()]);
    return {};
  }

  int Count() const { return static_cast<int>(texts_.size()); }
  const std::string& Text(int i) const { return texts_[static_cast<std::size_t>(i)]; }
  TObject* Object(int i) const {
    return static_cast<std::size_t>(i) < objects_.size() ? objects_[static_cast<std::size_t>(i)] : nullptr;
  }
  void SetText(int i, const std::string& s) {
    texts_[static_cast<std::size_t>(i)] = s;
    if (i < announced_) {
      QModelIndex idx = index(i);
      emit dataChanged(idx, idx, {Qt::DisplayRole});
    }
  }
  int Append(const std::string& s, TObject* object) {
    texts_.push_back(s);
    if (object || !objects_.empty()) {
      objects_.resize(texts_.size() - 1, nullptr);
      objects_.push_back(object);
    }
    if (!flushQueued_) {
      flushQueued_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            flushQueued_ = false;
            Flush();
          },
          Qt::QueuedConnection);
    }
    return Count() - 1;
  }
  void Flush() {
    const int n = Count();
    if (n <= announced_) return;
    beginInsertRows(QModelIndex(), announced_, n - 1);
    announced_ = n;
    endInsertRows();
  }
  void Clear() {
    beginResetModel();
    std::vector<std::string>().swap(texts_);
    std::vector<TObject*>().swap(objects_);
    announced_ = 0;
    endResetModel();
  }

 private:
  std::vector<std::string> texts_;
  std::vector<TObject*> objects_;  // empty until an item carries an object
  int announced_ = 0;
  bool flushQueued_ = false;
};

// Row height from the list's ItemHeight; with uniform item sizes the view
// asks once.
class ListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (itemHeight > 0) size.setHeight(itemHeight);
    return size;
  }
  int itemHeight = 0;  // screen pixels; 0: the font's
};

struct ListBoxImpl;

class ListView : public QListView {
 public:
  explicit ListView(ListBoxImpl* impl) : impl_(impl) {}
  void Forget() { impl_ = nullptr; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  ListBoxImpl* impl_;
};

struct ListBoxImpl : vcl_internal::ControlImpl {
  ListBoxImpl() : ControlImpl(new ListView(this)) {
    width = 150;
    height = 120;
    model = new ListModel;
    model->setParent(view());
    delegate = new ListDelegate(view());
    view()->setItemDelegate(delegate);
    view()->setUniformItemSizes(true);
    view()->setSelectionMode(QAbstractItemView::SingleSelection);
    view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view()->setModel(model);
    QObject::connect(view()->selectionModel(), &QItemSelectionModel::selectionChanged, view(),
                     [this] {
                       if (programmatic || !view()->selectionModel()->hasSelection()) return;
                       FireClick();
                     });
  }
  ~ListBoxImpl() override {
    if (widget) static_cast<ListView*>(widget.data())->Forget();
  }
  ListView* view() const { return static_cast<ListView*>(widget.data()); }
  void ApplyCtl3D(bool on) override { ApplyFrame(view(), on); }

  void FireClick() {
    ++clicks;
    auto* list = static_cast<TListBox*>(control);
    if (list) CallEventHandler(list->OnClick, list);
  }

  ListModel* model = nullptr;
  ListDelegate* delegate = nullptr;
  bool programmatic = false;
  int itemHeight = 0;  // design pixels; 0: the font's
  // Clicks fired so far, and their count when the mouse button went down:
  // a click that changed nothing (the selected item again) still fires.
  long clicks = 0;
  long clicksAtPress = -1;
};

void ListView::mousePressEvent(QMouseEvent* e) {
  if (impl_) impl_->clicksAtPress = impl_->clicks;
  QListView::mousePressEvent(e);
}

void ListView::mouseReleaseEvent(QMouseEvent* e) {
  QListView::mouseReleaseEvent(e);
  if (!impl_) return;
  const long atPress = impl_->clicksAtPress;
  impl_->clicksAtPress = -1;
  if (atPress < 0 || atPress != impl_->clicks) return;
  QModelIndex idx = indexAt(e->position().toPoint());
  if (idx.isValid() && selectionModel()->isSelected(idx)) impl_->FireClick();
}

class ListItems : public TStrings {
 public:
  explicit ListItems(ListBoxImpl* impl) : impl_(impl) {}
  int Count() const override { return impl_->model->Count(); }
  std::string Strings(int index) const override {
    Check(index);
    return impl_->model->Text(index);
  }
  void SetStrings(int index, const std::string& s) override {
    Check(index);
    impl_->model->SetText(index, s);
  }
  TObject* Objects(int index) const override {
    Check(index);
    return impl_->model->Object(index);
  }
  int AddObject(const std::string& s, TObject* object) override {
    return impl_->model->Append(s, object);
  }
  void Clear() override {
    impl_->programmatic = true;
    impl_->model->Clear();
    impl_->programmatic = false;
  }

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) throw EListError();
  }
  ListBoxImpl* impl_;
};

// ---- button and label ----

// A push button whose accelerator (Alt with the "&" letter) presses it at
// once, as a click does, where Qt would animate the press first.
class PushButton : public QPushButton {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Shortcut) {
      if (isEnabled()) click();
      return true;
    }
    return QPushButton::event(e);
  }
};

struct ButtonImpl : vcl_internal::ControlImpl {
  ButtonImpl() : ControlImpl(new PushButton) {
    width = 94;
    height = 31;
    button()->setAutoDefault(false);
  }
  QPushButton* button() const { return static_cast<QPushButton*>(widget.data()); }
};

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

struct LabelImpl : vcl_internal::ControlImpl {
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

// ---- TEdit ----

TEdit::TEdit(TComponent* owner) : TControl(owner, std::make_unique<EditImpl>()) {}

std::string TEdit::Text() const { return S(WidgetOf<QLineEdit>(*this)->text()); }

void TEdit::SetText(const std::string& text) {
  WidgetOf<QLineEdit>(*this)->setText(Q(CutToChars(text, 255)));
}

// ---- TMemo ----

TMemo::TMemo(TComponent* owner) : TControl(owner, std::make_unique<MemoImpl>()) {
  lines_ = std::make_unique<MemoLines>(WidgetOf<QPlainTextEdit>(*this));
}

TMemo::~TMemo() = default;

TStrings& TMemo::Lines() { return *lines_; }

std::string TMemo::Text() const { return S(WidgetOf<QPlainTextEdit>(*this)->toPlainText()); }

void TMemo::SetText(const std::string& text) {
  WidgetOf<QPlainTextEdit>(*this)->setPlainText(Q(text));
}

// ---- TListBox ----

TListBox::TListBox(TComponent* owner) : TControl(owner, std::make_unique<ListBoxImpl>()) {
  items_ = std::make_unique<ListItems>(static_cast<ListBoxImpl*>(&Impl()));
}

TListBox::~TListBox() = default;

TStrings& TListBox::Items() { return *items_; }

int TListBox::ItemIndex() const {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  impl.model->Flush();
  const QModelIndexList selected = impl.view()->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::SetItemIndex(int index) {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  impl.model->Flush();
  QItemSelectionModel* selection = impl.view()->selectionModel();
  impl.programmatic = true;
  if (index >= 0 && index < impl.model->Count()) {
    QModelIndex idx = impl.model->index(index);
    selection->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    impl.view()->scrollTo(idx);
  } else {
    selection->clear();
  }
  impl.programmatic = false;
}

int TListBox::ItemHeight() const {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  if (impl.itemHeight > 0) return impl.itemHeight;
  return static_cast<int>(std::lround(impl.view()->fontMetrics().height() / vcl_internal::DesignScale()));
}

void TListBox::SetItemHeight(int height) {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  impl.itemHeight = height > 0 ? height : 0;
  impl.delegate->itemHeight = impl.itemHeight > 0 ? vcl_internal::ToScreen(impl.itemHeight) : 0;
  // Uniform item sizes cache the first row's height; a new layout asks
  // again, and keeps the selection.
  impl.model->Flush();
  impl.view()->doItemsLayout();
}

// ---- TButton ----

TButton::TButton(TComponent* owner) : TControl(owner, std::make_unique<ButtonImpl>()) {
  QObject::connect(WidgetOf<QPushButton>(*this), &QPushButton::clicked,
                   [this] { CallEventHandler(OnClick, this); });
}

std::string TButton::Caption() const { return S(WidgetOf<QPushButton>(*this)->text()); }

void TButton::SetCaption(const std::string& caption) {
  WidgetOf<QPushButton>(*this)->setText(Q(caption));
}

void TButton::Click() {
  QPushButton* b = WidgetOf<QPushButton>(*this);
  if (b->isEnabled()) b->click();
}

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TControl(owner, std::make_unique<LabelImpl>()) {}

std::string TLabel::Caption() const { return S(WidgetOf<QLabel>(*this)->text()); }

void TLabel::SetCaption(const std::string& caption) {
  auto* label = static_cast<Label*>(Impl().widget.data());
  label->setText(Q(caption));
  label->Fit();
}
