#include "ListBox.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DesignRegistry.h"
#include "db/internal/FieldSource.h"
#include "Exceptions.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using platform_internal::ApplyFrame;
using platform_internal::Q;

namespace {

using platform_internal::RowStore;
using platform_internal::SharedRows;

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// True when text begins with prefix, ASCII letters in either case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(prefix[i]);
    if (a != b && !(IsAsciiLetter(a) && (a ^ 0x20) == b)) return false;
  }
  return true;
}

// The list's items. Items added with AddFieldValue refer to the rows of
// the data set (consecutive rows of one column make one segment), so the
// list holds no copy of their texts; other items are texts of the list's
// own. New rows are announced to the view in batches: one insertion for
// all rows added since the last announcement, on the next turn of the
// event loop or as soon as the view or its selection is consulted. A
// million Add calls thus cost a million appends and one notification, and
// the view converts only the rows it draws.
class ListModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : announced_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= announced_) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    std::string scratch;
    const std::string_view text = TextView(index.row(), scratch);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }

  int Count() const { return count_; }
  std::string Text(int i) const {
    std::string scratch;
    return std::string(TextView(i, scratch));
  }
  TObject* Object(int i) const {
    return static_cast<std::size_t>(i) < objects_.size() ? objects_[static_cast<std::size_t>(i)] : nullptr;
  }
  void SetText(int i, const std::string& s) {
    const Segment& seg = SegmentOf(i);
    if (seg.rows) changed_[i] = s;
    else texts_[seg.row + static_cast<std::size_t>(i - seg.first)] = s;
    if (i < announced_) {
      QModelIndex idx = index(i);
      emit dataChanged(idx, idx, {Qt::DisplayRole});
    }
  }
  int Append(const std::string& s, TObject* object) {
    if (segments_.empty() || segments_.back().rows) segments_.push_back({count_, 0, nullptr, 0, texts_.size()});
    texts_.push_back(s);
    return Appended(object);
  }
  int AppendField(const platform_internal::FieldSource& source) {
    Segment* last = segments_.empty() ? nullptr : &segments_.back();
    if (!last || last->rows.get() != source.rows->get() || last->column != source.column ||
        last->row + static_cast<std::size_t>(last->count) != source.row)
      last = &segments_.emplace_back(Segment{count_, 0, *source.rows, source.column, source.row});
    return Appended(nullptr);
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
    std::vector<Segment>().swap(segments_);
    std::vector<std::string>().swap(texts_);
    std::unordered_map<int, std::string>().swap(changed_);
    std::vector<TObject*>().swap(objects_);
    count_ = announced_ = 0;
    endResetModel();
  }

  // The first item from `start` on, wrapping round, whose text begins with
  // prefix (ASCII letters in either case); -1 when none does.
  int Find(const std::string& prefix, int start) const {
    if (count_ == 0) return -1;
    if (start < 0 || start >= count_) start = 0;
    int found = -1;
    if (Bisect(prefix, start, found)) return found;
    for (int pass = 0; pass < 2; ++pass) {
      const int from = pass == 0 ? start : 0, to = pass == 0 ? count_ : start;
      if ((found = Scan(prefix, from, to)) >= 0) return found;
    }
    return -1;
  }

 private:
  struct Segment {
    int first;  // the list index of its first item
    int count;
    SharedRows rows;  // null: the list's own texts
    int column;
    std::size_t row;  // of its first item: in rows, or in texts_
  };

  int Appended(TObject* object) {
    ++segments_.back().count;
    ++count_;
    if (object || !objects_.empty()) {
      objects_.resize(static_cast<std::size_t>(count_ - 1), nullptr);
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
    return count_ - 1;
  }

  const Segment& SegmentOf(int i) const {
    if (segments_.back().first <= i) return segments_.back();
    auto it = std::upper_bound(segments_.begin(), segments_.end(), i,
                               [](int v, const Segment& s) { return v < s.first; });
    return *(it - 1);
  }

  std::string_view TextView(int i, std::string& scratch) const {
    if (!changed_.empty())
      if (auto it = changed_.find(i); it != changed_.end()) return it->second;
    const Segment& seg = SegmentOf(i);
    const std::size_t at = seg.row + static_cast<std::size_t>(i - seg.first);
    if (!seg.rows) return texts_[at];
    return platform_internal::CellText(seg.rows->store.Get(at, seg.column), scratch);
  }

  // Items from..to-1 in turn, each segment read in one pass.
  int Scan(const std::string& prefix, int from, int to) const {
    std::string scratch;
    for (int i = from; i < to;) {
      const Segment& seg = SegmentOf(i);
      const int end = std::min(to, seg.first + seg.count);
      if (!seg.rows || !changed_.empty()) {
        for (; i < end; ++i)
          if (StartsWithIgnoringCase(TextView(i, scratch), prefix)) return i;
        continue;
      }
      RowStore::ColumnReader reader(seg.rows->store, seg.column, seg.row + static_cast<std::size_t>(i - seg.first));
      for (; i < end; ++i)
        if (StartsWithIgnoringCase(platform_internal::CellText(reader.Next(), scratch), prefix)) return i;
    }
    return -1;
  }

  // A list of one column's rows in byte order: the items that begin with
  // the prefix in any ASCII case are found by bisection, one byte at a
  // time. The items that share the first d bytes form a range, ordered by
  // byte d; each case of the next byte narrows it to a sub-range. False
  // when the list is not such a list (or the prefix has too many cases).
  bool Bisect(const std::string& prefix, int start, int& found) const {
    if (segments_.size() != 1 || !segments_[0].rows || !changed_.empty()) return false;
    const Segment& seg = segments_[0];
    const RowStore& store = seg.rows->store;
    if (!store.ColumnInByteOrder(seg.column)) return false;
    // Byte d of item i, -1 past its end (shorter texts sort first).
    auto byteAt = [&](int i, std::size_t d) {
      const RowStore::Cell cell = store.Get(seg.row + static_cast<std::size_t>(i), seg.column);
      return d < cell.text.size() ? static_cast<int>(static_cast<unsigned char>(cell.text[d])) : -1;
    };
    std::vector<std::pair<int, int>> ranges{{0, count_}}, next;
    for (std::size_t d = 0; d < prefix.size() && !ranges.empty(); ++d) {
      const auto c = static_cast<unsigned char>(prefix[d]);
      std::vector<int> cases{c};
      if (IsAsciiLetter(c)) cases = {std::min(c & ~0x20, c | 0x20), std::max(c & ~0x20, c | 0x20)};
      next.clear();
      for (const auto& [lo, hi] : ranges)
        for (int b : cases) {
          int l = lo, h = hi;  // first item whose byte d is >= b
          while (l < h) {
            const int m = l + (h - l) / 2;
            if (byteAt(m, d) < b) l = m + 1;
            else h = m;
          }
          int e = l, eh = hi;  // first item whose byte d is > b
          while (e < eh) {
            const int m = e + (eh - e) / 2;
            if (byteAt(m, d) <= b) e = m + 1;
            else eh = m;
          }
          if (l < e) next.emplace_back(l, e);
        }
      ranges.swap(next);
      if (ranges.size() > 4096) return false;
    }
    found = -1;
    for (const auto& [lo, hi] : ranges)
      if (hi > start) {
        found = std::max(lo, start);
        break;
      }
    if (found < 0 && !ranges.empty()) found = ranges.front().first;
    return true;
  }

  std::vector<Segment> segments_;
  std::vector<std::string> texts_;                // the list's own texts
  std::unordered_map<int, std::string> changed_;  // referenced items given a text of their own
  std::vector<TObject*> objects_;                 // empty until an item carries an object
  int count_ = 0;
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
  void keyboardSearch(const QString& search) override;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  ListBoxImpl* impl_;
};

struct ListBoxImpl : platform_internal::ControlImpl {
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

  // Type-ahead: the letters typed within the toolkit's keyboard input
  // interval of each other.
  void TypeAhead(const QString& typed);

  ListModel* model = nullptr;
  ListDelegate* delegate = nullptr;
  QString typedText;
  QElapsedTimer typedAt;
  bool programmatic = false;
  int itemHeight = 0;  // design pixels; 0: the font's
  // Clicks fired so far, and their count when the mouse button went down:
  // a click that changed nothing (the selected item again) still fires.
  long clicks = 0;
  long clicksAtPress = -1;
};

void ListBoxImpl::TypeAhead(const QString& typed) {
  if (typed.isEmpty()) {
    typedText.clear();
    return;
  }
  const bool fresh = typedText.isEmpty() || typedAt.elapsed() > QApplication::keyboardInputInterval();
  typedAt.restart();
  typedText = fresh ? typed : typedText + typed;
  model->Flush();
  // The same letter again and again steps through the items that begin
  // with it; more letters narrow the search from the current item on.
  const bool sameLetter = typedText.count(typedText.front()) == typedText.size();
  const QString prefix = sameLetter ? typedText.left(1) : typedText;
  const QModelIndex current = view()->currentIndex();
  const int at = current.isValid() ? current.row() : -1;
  const int start = sameLetter || at < 0 ? at + 1 : at;
  const int found = model->Find(prefix.toStdString(), start);
  if (found < 0 || found == at) return;
  const QModelIndex idx = model->index(found);
  view()->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  view()->scrollTo(idx);
}

void ListView::keyboardSearch(const QString& search) {
  if (impl_) impl_->TypeAhead(search);
}

void ListView::mousePressEvent(QMouseEvent* e) {
  // A click starts a new search of the typed letters.
  if (impl_) {
    impl_->clicksAtPress = impl_->clicks;
    impl_->typedText.clear();
  }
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
  int AddFieldValue(const TField& field) override {
    platform_internal::FieldSource source;
    if (!platform_internal::FieldAccess::Source(field, source)) return Add(std::string());
    return impl_->model->AppendField(source);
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

}  // namespace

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
  impl.typedText.clear();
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
  return static_cast<int>(std::lround(impl.view()->fontMetrics().height() / platform_internal::DesignScale()));
}

void TListBox::SetItemHeight(int height) {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  impl.itemHeight = height > 0 ? height : 0;
  impl.delegate->itemHeight = impl.itemHeight > 0 ? platform_internal::ToScreen(impl.itemHeight) : 0;
  // Uniform item sizes cache the first row's height; a new layout asks
  // again, and keeps the selection.
  impl.model->Flush();
  impl.view()->doItemsLayout();
}

void RegisterListBoxClass() {
  TDesignClass list;
  list.create = platform_internal::Factory<TListBox>();
  list.properties["Items"] = platform_internal::StringsSetter(&TListBox::Items);
  list.properties["ItemHeight"] = platform_internal::BoundedIntegerSetter(&TListBox::SetItemHeight, platform_internal::kDesignSize);
  list.properties["Sorted"] = [](TComponent&, const TDesignValue& v, TDesignContext&) {
    if (DesignBoolean(v)) throw EDesignError("sorted list boxes are not supported");
  };
  list.properties["OnClick"] = platform_internal::HandlerSetter(&TListBox::OnClick);
  RegisterDesignClass("TListBox", list, "TControl");
}
