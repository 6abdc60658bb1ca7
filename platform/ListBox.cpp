/*
 * Joins a row view, a model and a string-list adapter into a list box that raises OnClick for the
 * user's selections but not for the program's own. Items() edits the ListModel directly; the
 * view's selection model then signals changes, and a test in ListBoxImpl drops those made under
 * the programmatic flag or during a removal of rows. Mouse presses and typed letters enter through
 * ListView, which hands them to ListBoxImpl. The model takes in new items in batches, so code here
 * that turns a row number into a model index calls Flush first.
 */
#include "ListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <cmath>

#include "DesignRegistry.h"
#include "Exceptions.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"
#include "internal/ListModel.h"
#include "internal/RowListView.h"
#include "internal/RowStore.h"

using platform_internal::ApplyFrame;
using platform_internal::Q;

namespace {

using platform_internal::ListModel;

// Row height from the list's ItemHeight; the view asks once per layout.
class ListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only the height is replaced; the width stays the one that the base class measures from the
  // item's text.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (itemHeight > 0) size.setHeight(itemHeight);
    return size;
  }
  int itemHeight = 0;  // screen pixels; 0: the font's
};

struct ListBoxImpl;

class ListView : public platform_internal::RowListView {
 public:
  explicit ListView(ListBoxImpl* impl) : impl_(impl) {}
  // Called when the ListBoxImpl goes, since the widget can outlive it. The event handlers test
  // impl_ for null and then leave the event to RowListView, or ignore a typed search.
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
    // The view becomes the Qt parent of both model and delegate and deletes them with itself, so
    // the raw pointers kept here must not be deleted.
    model = new ListModel;
    model->setParent(view());
    delegate = new ListDelegate(view());
    view()->setItemDelegate(delegate);
    view()->setSelectionMode(QAbstractItemView::SingleSelection);
    view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Removing the selected item moves the selection to the next one; that
    // is no click. Connected before the view's own, so that they run first.
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, view(), [this] { ++removing; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view(), [this] { --removing; });
    view()->setModel(model);
    // Must follow setModel, which gives the view the selection model connected here; a later
    // setModel would install another one without this connection.
    QObject::connect(view()->selectionModel(), &QItemSelectionModel::selectionChanged, view(),
                     [this] {
                       // A selection that has become empty is no click. Typed letters, arrow keys
                       // and mouse presses pass all three tests, so they fire from here.
                       if (programmatic || removing > 0 || !view()->selectionModel()->hasSelection()) return;
                       FireClick();
                     });
  }
  ~ListBoxImpl() override {
    if (widget) static_cast<ListView*>(widget.data())->Forget();
  }
  ListView* view() const { return static_cast<ListView*>(widget.data()); }
  void ApplyCtl3D(bool on) override { ApplyFrame(view(), on); }

  void FireClick() {
    // Counted before the handler runs and even when none is set, because mouseReleaseEvent
    // compares this count to tell whether the press has already fired.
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
  int removing = 0;  // inside a removal of rows
  int itemHeight = 0;  // design pixels; 0: the font's
  // Clicks fired so far, and their count when the mouse button went down:
  // a click that changed nothing (the selected item again) still fires.
  long clicks = 0;
  long clicksAtPress = -1;
};

// With items "Adam", "Anna", "Bert" and row 0 current, "A" typed afresh searches from row 1 and
// finds "Anna". From no current item, "A" finds "Adam"; a quick "n" makes the prefix "An",
// searched from row 0 itself, and moves on to "Anna".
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
  // Without a current item at is -1, so both kinds of search start at row 0.
  const int start = sameLetter || at < 0 ? at + 1 : at;
  const int found = model->Find(prefix.toStdString(), start);
  // When nothing matches, or the current item still does, the selection stays and no click fires.
  if (found < 0 || found == at) return;
  const QModelIndex idx = model->index(found);
  // The programmatic flag is left unset on purpose: the selection change reaches FireClick, so
  // typing counts as a user's selection.
  view()->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  view()->scrollTo(idx);
}

void ListView::keyboardSearch(const QString& search) {
  if (impl_) impl_->TypeAhead(search);
}

void ListView::mousePressEvent(QMouseEvent* e) {
  // A click starts a new search of the typed letters.
  if (impl_) {
    // Taken before the base class handles the press, because that may change the selection and
    // fire the click at once.
    impl_->clicksAtPress = impl_->clicks;
    impl_->typedText.clear();
  }
  RowListView::mousePressEvent(e);
}

// Fires the click that a press on the already selected item did not. If clicks was 4 at the press
// and the selection changed, it is 5 by now and nothing more fires; if it is still 4, the item
// under the pointer fires, provided that it is selected.
void ListView::mouseReleaseEvent(QMouseEvent* e) {
  RowListView::mouseReleaseEvent(e);
  if (!impl_) return;
  const long atPress = impl_->clicksAtPress;
  // Back to -1, so that a release without a press of its own fires nothing.
  impl_->clicksAtPress = -1;
  if (atPress < 0 || atPress != impl_->clicks) return;
  QModelIndex idx = indexAt(e->position().toPoint());
  if (idx.isValid() && selectionModel()->isSelected(idx)) impl_->FireClick();
}

// The TStrings face of the model; it holds no texts itself. Edits that can shift or drop the
// selection run under the programmatic flag, so they raise no OnClick. A bad index throws
// EListError before the model is touched.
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
  int AddFieldValue(const TLineSource& value) override {
    platform_internal::RowCell cell;
    if (!value.LineCell(cell)) return Add(std::string());
    return impl_->model->AppendCell(cell);
  }
  int AddFieldValues(TLineSource& value) override {
    platform_internal::RowCell first;
    std::size_t count = 0;
    // Both tests come before anything is appended, so the base class can still take the values its
    // own way when there is no run of cells to add in one go.
    if (!value.HasLine() || !value.LineCells(first, count)) return TStrings::AddFieldValues(value);
    impl_->model->AppendCells(first, count);
    value.EndLines();
    return static_cast<int>(count);
  }
  void Clear() override {
    impl_->programmatic = true;
    impl_->model->Clear();
    impl_->programmatic = false;
  }
  void Insert(int index, const std::string& s) override {
    // Count() itself is valid here and inserts at the end: with 3 items, 0 to 3 pass, while Check
    // allows only 0 to 2.
    if (index < 0 || index > Count()) throw EListError();
    impl_->programmatic = true;
    impl_->model->InsertText(index, s);
    impl_->programmatic = false;
  }
  void Delete(int index) override {
    Check(index);
    impl_->programmatic = true;
    impl_->model->RemoveItems(index, 1);
    impl_->programmatic = false;
  }
  void InsertFieldValue(int index, const TLineSource& value) override {
    platform_internal::RowCell cell;
    // Without a cell to refer to, the text is inserted instead, and Insert does its own range
    // check.
    if (!value.LineCell(cell)) return Insert(index, value.LineText());
    if (index < 0 || index > Count()) throw EListError();
    impl_->programmatic = true;
    impl_->model->InsertCells(index, cell, 1);
    impl_->programmatic = false;
  }
  bool FollowFieldValues(const TLineSource& value) override {
    platform_internal::RowCell first;
    std::size_t count = 0;
    // Only a run that starts at row 0 is offered to the model; otherwise the answer is false and
    // the model is not asked.
    return value.LineCells(first, count) && first.row == 0 && impl_->model->FollowRows(first);
  }

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) throw EListError();
  }
  ListBoxImpl* impl_;
};

}  // namespace

TListBox::TListBox(TComponent* owner) : TControl(owner, std::make_unique<ListBoxImpl>()) {
  // The adapter borrows the impl that the base constructor has just received. As a member of the
  // derived class, items_ is destroyed before the TControl part, so its pointer does not outlive
  // the impl.
  items_ = std::make_unique<ListItems>(static_cast<ListBoxImpl*>(&Impl()));
}

TListBox::~TListBox() = default;

TStrings& TListBox::Items() { return *items_; }

int TListBox::ItemIndex() const {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  impl.model->Flush();
  // Reads the selection rather than the current index, which may be valid with nothing selected.
  // Single selection mode leaves at most one entry.
  const QModelIndexList selected = impl.view()->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::SetItemIndex(int index) {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  impl.model->Flush();
  QItemSelectionModel* selection = impl.view()->selectionModel();
  // Ends a search in progress, so the next letter starts a new prefix from the item set here.
  impl.typedText.clear();
  impl.programmatic = true;
  if (index >= 0 && index < impl.model->Count()) {
    QModelIndex idx = impl.model->index(index);
    selection->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    // A hidden view scrolls to its current item when it is shown, in the
    // size it is shown in.
    if (impl.view()->isVisible()) impl.view()->scrollTo(idx);
  } else {
    // Clears the current index along with the selection, so type-ahead then starts from the first
    // row.
    selection->clear();
  }
  impl.programmatic = false;
}

int TListBox::ItemHeight() const {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  if (impl.itemHeight > 0) return impl.itemHeight;
  // The font's height is in screen pixels and is divided back to design pixels: 24 at a scale of
  // 1.5 gives 16.
  return static_cast<int>(std::lround(impl.view()->fontMetrics().height() / platform_internal::DesignScale()));
}

void TListBox::SetItemHeight(int height) {
  auto& impl = static_cast<ListBoxImpl&>(Impl());
  // Zero and negative heights both mean the font's own. The design value is kept for ItemHeight,
  // while the delegate gets it converted to screen pixels.
  impl.itemHeight = height > 0 ? height : 0;
  impl.delegate->itemHeight = impl.itemHeight > 0 ? platform_internal::ToScreen(impl.itemHeight) : 0;
  // The view measures its rows again on a new layout, which keeps the
  // selection.
  impl.model->Flush();
  impl.view()->doItemsLayout();
}

void RegisterListBoxClass() {
  TDesignClass list;
  list.create = platform_internal::Factory<TListBox>();
  list.properties["Items"] = platform_internal::StringsSetter(&TListBox::Items);
  list.properties["ItemHeight"] = platform_internal::BoundedIntegerSetter(&TListBox::SetItemHeight, platform_internal::kDesignSize);
  // A design may state Sorted as false, which changes nothing; true stops the load with an error
  // instead of showing the items unsorted.
  list.properties["Sorted"] = [](TComponent&, const TDesignValue& v, TDesignContext&) {
    if (DesignBoolean(v)) throw EDesignError("sorted list boxes are not supported");
  };
  list.properties["OnClick"] = platform_internal::HandlerSetter(&TListBox::OnClick);
  RegisterDesignClass("TListBox", list, "TControl");
}
