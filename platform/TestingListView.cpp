#include "TestingListView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <map>

#include "Exceptions.h"
#include "internal/ControlImpl.h"
#include "internal/RowListView.h"

namespace Testing {

namespace {

using platform_internal::RowListView;

// The protected parts a probe reads.
class ProbeView : public RowListView {
 public:
  using RowListView::RowListView;
  using RowListView::moveCursor;
};

QModelIndex IndexOf(const QAbstractItemModel& model, int row) { return model.index(row, 0); }

}  // namespace

struct ListViewProbe::Impl {
  QStringListModel model;
  ProbeView view;
};

ListViewProbe::ListViewProbe(int rows, int width, int height) : impl_(std::make_unique<Impl>()) {
  QStringList texts;
  texts.reserve(rows);
  for (int i = 0; i < rows; ++i) texts << QStringLiteral("row %1").arg(i);
  impl_->model.setStringList(texts);
  impl_->view.setSelectionMode(QAbstractItemView::SingleSelection);
  impl_->view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  impl_->view.setModel(&impl_->model);
  impl_->view.resize(width, height);
  impl_->view.show();
  if (!QTest::qWaitForWindowExposed(&impl_->view)) throw Exception("the list view probe is not shown");
  QApplication::processEvents();
}

ListViewProbe::~ListViewProbe() = default;

void ListViewProbe::Insert(int at, int count) {
  impl_->model.insertRows(at, count);
  for (int i = 0; i < count; ++i) impl_->model.setData(IndexOf(impl_->model, at + i), QStringLiteral("new %1").arg(i));
}

void ListViewProbe::Remove(int at, int count) { impl_->model.removeRows(at, count); }

void ListViewProbe::Move(int from, int count, int to) {
  if (!impl_->model.moveRows(QModelIndex(), from, count, QModelIndex(), to)) throw Exception("rows not moved");
}

void ListViewProbe::Select(int row) {
  const QModelIndex index = IndexOf(impl_->model, row);
  impl_->view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  impl_->view.scrollTo(index);
}

int ListViewProbe::Selected() const {
  const QModelIndexList selected = impl_->view.selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

int ListViewProbe::Current() const {
  const QModelIndex current = impl_->view.currentIndex();
  return current.isValid() ? current.row() : -1;
}

void ListViewProbe::ScrollTo(int row) { impl_->view.verticalScrollBar()->setValue(row); }
int ListViewProbe::TopRow() const { return impl_->view.TopRow(); }
int ListViewProbe::RowsInSight() const { return impl_->view.RowsInSight(); }
int ListViewProbe::RowHeight() const { return impl_->view.RowHeight(); }
int ListViewProbe::ViewportWidth() const { return impl_->view.viewport()->width(); }
int ListViewProbe::ViewportHeight() const { return impl_->view.viewport()->height(); }
int ListViewProbe::ScrollMax() const { return impl_->view.verticalScrollBar()->maximum(); }
int ListViewProbe::Rows() const { return impl_->model.rowCount(); }

bool ListViewProbe::Shows(int row) const {
  const QModelIndex index = IndexOf(impl_->model, row);
  return index.isValid() && impl_->view.viewport()->rect().contains(impl_->view.visualRect(index));
}

std::string ListViewProbe::Text(int row) const {
  return impl_->model.data(IndexOf(impl_->model, row)).toString().toStdString();
}

int ListViewProbe::RowAt(int x, int y) const {
  const QModelIndex index = impl_->view.indexAt(QPoint(x, y));
  return index.isValid() ? index.row() : -1;
}

void ListViewProbe::Click(int x, int y) {
  QTest::mouseClick(impl_->view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

void ListViewProbe::PressKey(const std::string& key) {
  static const std::map<std::string, Qt::Key> keys = {
      {"Up", Qt::Key_Up},     {"Down", Qt::Key_Down}, {"PageUp", Qt::Key_PageUp},
      {"PageDown", Qt::Key_PageDown}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
  const auto it = keys.find(key);
  if (it == keys.end()) throw Exception("unknown key name '" + key + "'");
  impl_->view.setFocus(Qt::OtherFocusReason);
  QTest::keyClick(&impl_->view, it->second);
}

std::string ItemToolTip(TListBox& list, int index) {
  QWidget* w = list.Impl().widget;
  auto* view = dynamic_cast<RowListView*>(w);
  if (!view) throw Exception("the list " + list.Name() + " has no view");
  (void)list.ItemIndex();  // announces pending rows
  const QModelIndex item = view->model()->index(index, 0);
  if (!item.isValid()) throw Exception("the list " + list.Name() + " has no item " + std::to_string(index));
  view->scrollTo(item);
  const QPoint at = view->visualRect(item).center();
  QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
  if (!event.isAccepted() || !QToolTip::isVisible()) return {};
  QString text = QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text.toStdString();
}

}  // namespace Testing
