#pragma once
// The view behind a TListBox: one column of rows of one height, scrolled a
// row at a time. Every row's place follows from its number, so the view
// keeps nothing per row and never lays rows out: showing a list of a
// million rows, or rows inserted, removed or moved in its middle, costs
// the view the rows it draws. It stays a QListView for the rest of the
// toolkit (accessibility sees a list and its items, as for any list view)
// but takes over every function that would consult QListView's layout.
// Only the library's own .cpp files (and its benchmarks) include this
// header.

#include <QListView>
#include <QPersistentModelIndex>

class QHelpEvent;

namespace platform_internal {

class RowListView : public QListView {
 public:
  explicit RowListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void doItemsLayout() override;
  void reset() override;

  // The height of every row in screen pixels, and the first row shown.
  int RowHeight() const;
  int TopRow() const;
  // The rows wholly in sight (at least one).
  int RowsInSight() const;
  // True when the item's text is wider than the room the row gives it.
  bool TextCut(const QModelIndex& index) const;

 protected:
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void updateGeometries() override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  QSize viewportSizeHint() const override;

 private:
  int Rows() const;
  // The row whose band holds viewport height y (any row number, even
  // one outside the list).
  qint64 RowAtY(int y) const;
  void UpdateScrollRange();
  void RowsRemoved(const QModelIndex& parent, int start, int end);
  void ShowToolTip(QHelpEvent* e);

  mutable int rowHeight_ = 0;  // 0: not measured since the last layout
  int topAfterRemoval_ = -1;   // the first row to show once rows are removed
  QPersistentModelIndex hover_;
  QMetaObject::Connection removed_;
};

}  // namespace platform_internal
