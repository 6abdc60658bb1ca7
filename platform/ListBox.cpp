#include "ListBox.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <cmath>
#include <vector>

#include "DesignRegistry.h"
#include "Exceptions.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using vcl_internal::ApplyFrame;
using vcl_internal::Q;

namespace {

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

void RegisterListBoxClass() {
  TDesignClass list;
  list.create = vcl_internal::Factory<TListBox>();
  list.properties["Items"] = vcl_internal::StringsSetter(&TListBox::Items);
  list.properties["ItemHeight"] = vcl_internal::IntegerSetter(&TListBox::SetItemHeight);
  list.properties["Sorted"] = [](TComponent&, const TDesignValue& v, TDesignContext&) {
    if (DesignBoolean(v)) throw EDesignError("sorted list boxes are not supported");
  };
  list.properties["OnClick"] = vcl_internal::HandlerSetter(&TListBox::OnClick);
  RegisterDesignClass("TListBox", list, "TControl");
}
