/*
 * Turns row numbers into viewport pixels and back by arithmetic alone: the scroll bar's value is
 * the number of the first row shown, and one measured height times the distance from it places a
 * row. Painting, hit testing and selection rectangles all rest on that pair. The height is
 * measured from row 0 when first needed and kept until a layout, a reset, a new font or style, or
 * an emptied list sets it back to 0. Whatever changes the height or the number of rows must also
 * set the scroll range again, before the bar is moved, because the bar cuts a value to its range.
 */
#include "RowListView.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QCursor>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace platform_internal {

namespace {

// Far beyond any screen, and far from overflowing when added to.
constexpr qint64 kFarAway = qint64(1) << 28;

// Places are computed in 64 bits and cut here, since QRect holds ints: row 200,000,000 at 20
// pixels would lie at 4,000,000,000, past an int, and becomes 268,435,456.
int Clamped(qint64 v) { return static_cast<int>(std::clamp(v, -kFarAway, kFarAway)); }

}  // namespace

RowListView::RowListView(QWidget* parent) : QListView(parent) {
  setVerticalScrollMode(ScrollPerItem);
}

// Qt's item view has a virtual function for rows about to be removed but none for rows removed,
// hence this connection. The old one goes first, or the former model would still call RowsRemoved
// here. With a null model none is made.
void RowListView::setModel(QAbstractItemModel* model) {
  disconnect(removed_);
  QListView::setModel(model);
  if (model)
    removed_ = connect(model, &QAbstractItemModel::rowsRemoved, this,
                       [this](const QModelIndex& parent, int start, int end) { RowsRemoved(parent, start, end); });
  rowHeight_ = 0;
  UpdateScrollRange();
}

// With a ListModel this counts the rows announced so far, which may be fewer than its Count().
int RowListView::Rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int RowListView::RowHeight() const {
  if (rowHeight_ > 0) return rowHeight_;
  QAbstractItemDelegate* delegate = itemDelegate();
  if (!delegate || Rows() == 0) return std::max(1, fontMetrics().height());
  // The first row's height is every row's.
  const QModelIndex first = model()->index(0, modelColumn(), rootIndex());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // At least 1, because RowAtY and RowsInSight divide by it.
  rowHeight_ = std::max(1, delegate->sizeHint(option, first).height());
  return rowHeight_;
}

int RowListView::TopRow() const { return verticalScrollBar()->value(); }

int RowListView::RowsInSight() const { return std::max(1, viewport()->height() / RowHeight()); }

qint64 RowListView::RowAtY(int y) const {
  const int h = RowHeight();
  // Rounds down on both sides of 0, where plain division would round towards it. With rows of 20
  // pixels, y = -1 and y = -20 give -1 and y = -21 gives -2; y = 19 gives 0.
  const qint64 band = y >= 0 ? y / h : -((qint64(-y) + h - 1) / h);
  return TopRow() + band;
}

QRect RowListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
      index.column() != modelColumn())
    return {};
  const int h = RowHeight();
  // A row above the first one shown gets a negative y: row 3 with row 5 on top and rows of 20
  // pixels lies at -40.
  return {0, Clamped((qint64(index.row()) - TopRow()) * h), viewport()->width(), h};
}

QModelIndex RowListView::indexAt(const QPoint& point) const {
  // Only x is held to the viewport. A y above or below it still finds the row that would lie
  // there, if the list has one.
  if (point.x() < 0 || point.x() >= viewport()->width()) return {};
  const qint64 row = RowAtY(point.y());
  if (row < 0 || row >= Rows()) return {};
  return model()->index(static_cast<int>(row), modelColumn(), rootIndex());
}

void RowListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
  // The range may be behind the row count, and setValue below would then stop short of the row.
  UpdateScrollRange();
  const int row = index.row(), top = TopRow(), sight = RowsInSight();
  int to = top;
  switch (hint) {
    case EnsureVisible:
      // Moves as little as possible: with row 10 on top and 5 in sight, row 17 makes row 13 the
      // top, and rows 10 to 14 leave the view where it is.
      if (row < top) to = row;
      else if (row >= top + sight) to = row - sight + 1;
      break;
    case PositionAtTop: to = row; break;
    case PositionAtBottom: to = row - sight + 1; break;
    case PositionAtCenter: to = row - (sight - 1) / 2; break;
  }
  // The targets above may fall outside the list (row 2 at the bottom of 5 gives -2); the bar cuts
  // them to its range.
  verticalScrollBar()->setValue(to);
}

void RowListView::UpdateScrollRange() {
  const int sight = RowsInSight();
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(1);
  bar->setPageStep(sight);
  // The last row can reach the bottom edge but not rise above it: 100 rows with 8 in sight let the
  // top go up to 92.
  bar->setRange(0, std::max(0, Rows() - sight));
  // Rows are as wide as the view: a text too wide for it is cut, and its
  // tooltip shows it whole.
  horizontalScrollBar()->setRange(0, 0);
}

// These overrides skip QListView's own, which keep its per-row layout up
// to date, and call the item view's directly.
// NOLINTBEGIN(bugprone-parent-virtual-call): QListView's versions lay out every row
void RowListView::doItemsLayout() {
  // Nothing to lay out: the rows' height is measured again, in case the
  // font or the item height changed.
  rowHeight_ = 0;
  // The item view's version goes on to updateGeometries, which sets the scroll range by the new
  // height.
  QAbstractItemView::doItemsLayout();
}

void RowListView::reset() {
  QListView::reset();
  rowHeight_ = 0;
  // A target noted for a removal counts rows of the old contents, so it must not outlive them.
  topAfterRemoval_ = -1;
  hover_ = QPersistentModelIndex();
  UpdateScrollRange();
  verticalScrollBar()->setValue(0);
}

void RowListView::updateGeometries() {
  UpdateScrollRange();
  QAbstractItemView::updateGeometries();
}

// The item view's version calls updateGeometries, and so the page and the range follow the new
// size.
void RowListView::resizeEvent(QResizeEvent* e) { QAbstractItemView::resizeEvent(e); }

void RowListView::changeEvent(QEvent* e) {
  // A new font or style gives the rows a new height at once, shown or not.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
    rowHeight_ = 0;
    UpdateScrollRange();
  }
  QListView::changeEvent(e);
}

QSize RowListView::viewportSizeHint() const { return QAbstractItemView::viewportSizeHint(); }

void RowListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  if (parent == rootIndex()) {
    // The model already counts the new rows here, so equal numbers mean that the list was empty
    // before.
    if (Rows() == end - start + 1) rowHeight_ = 0;  // the first rows: measure them
    const int top = TopRow();
    // Widened before the bar moves, or the new top could be cut off. With row 50 on top, 3 rows
    // put in at 10 make it 53; rows put in at 50 itself leave the top at 50 and come into sight.
    UpdateScrollRange();
    // Rows inserted above the first row shown move it down: the same rows
    // stay in sight.
    if (start < top) verticalScrollBar()->setValue(top + (end - start + 1));
    viewport()->update();
  }
  QAbstractItemView::rowsInserted(parent, start, end);
}

void RowListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  if (parent == rootIndex()) {
    // The rows in sight stay in sight: the first row shown moves up by the
    // rows removed above it, or to the first row after them.
    const int top = TopRow();
    // With row 50 on top, removing 10 to 19 gives 40, removing 45 to 60 gives 45, and removing 70
    // to 80 leaves 50. It is noted before the base call, which may pick another current item and
    // scroll to it.
    topAfterRemoval_ = end < top ? top - (end - start + 1) : std::min(start, top);
  }
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void RowListView::RowsRemoved(const QModelIndex& parent, int, int) {
  if (parent != rootIndex()) return;
  if (Rows() == 0) rowHeight_ = 0;
  UpdateScrollRange();
  // Done only now that the rows are gone and the range fits those left. The note is then cleared,
  // so that it serves one removal.
  if (topAfterRemoval_ >= 0) verticalScrollBar()->setValue(topAfterRemoval_);
  topAfterRemoval_ = -1;
  viewport()->update();
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
  // The measured height stays: new data in row 0 is not measured until something else clears
  // rowHeight_.
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RowListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
#if QT_CONFIG(accessibility)
  if (QAccessible::isActive()) {
    // The items' numbers are their rows: the view hides none.
    const auto announce = [this](const QItemSelection& selection, QAccessible::Event type) {
      // Only the top row of the first range is announced, however many ranges changed; an empty
      // selection announces nothing.
      if (selection.isEmpty() || !selection.first().isValid()) return;
      QAccessibleEvent event(this, type);
      event.setChild(selection.first().top());
      QAccessible::updateAccessibility(&event);
    };
    announce(selected, QAccessible::SelectionAdd);
    announce(deselected, QAccessible::SelectionRemove);
  }
#endif
  QAbstractItemView::selectionChanged(selected, deselected);
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
#if QT_CONFIG(accessibility)
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
  }
#endif
  QAbstractItemView::currentChanged(current, previous);
}

// NOLINTEND(bugprone-parent-virtual-call)

QModelIndex RowListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int rows = Rows();
  if (rows == 0) return {};
  const QModelIndex current = currentIndex();
  // With no current item, any of the keys goes to the first row.
  if (!current.isValid()) return model()->index(0, modelColumn(), rootIndex());
  // A page is the rows that fit in the view less one pixel, so that the
  // item at the edge stays in sight.
  const int page = std::max(1, (viewport()->height() - 1) / RowHeight());
  int row = current.row();
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious: row -= 1; break;
    case MoveDown:
    case MoveNext: row += 1; break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
    case MoveRight: break;  // one column: nothing beside the item
  }
  // Steps and pages stop at the ends of the list and do not wrap round.
  return model()->index(std::clamp(row, 0, rows - 1), modelColumn(), rootIndex());
}

int RowListView::horizontalOffset() const { return 0; }

int RowListView::verticalOffset() const { return Clamped(qint64(TopRow()) * RowHeight()); }

// A hidden row would shift those below it, and places computed from row numbers could not show
// that.
bool RowListView::isIndexHidden(const QModelIndex&) const { return false; }

void RowListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  QItemSelectionModel* selections = selectionModel();
  if (!selections) return;
  QItemSelection selection;
  const int rows = Rows();
  if (rows > 0 && rect.right() >= 0 && rect.left() < viewport()->width()) {
    qint64 first = RowAtY(rect.top()), last = RowAtY(rect.bottom());
    if (rect.width() == 1 && rect.height() == 1) {
      // A point (a click): the row under it, if any.
      if (first < 0 || first >= rows) last = -1;
    } else {
      // A dragged rectangle is cut to the list. In a list of 10 rows one over rows 12 to 15 leaves
      // first at 12 and last at 9, which selects nothing.
      first = std::max<qint64>(first, 0);
      last = std::min<qint64>(last, rows - 1);
    }
    if (first <= last) {
      const QModelIndex a = model()->index(static_cast<int>(first), modelColumn(), rootIndex());
      const QModelIndex b = model()->index(static_cast<int>(last), modelColumn(), rootIndex());
      selection.select(a, b);
    }
  }
  // Called with an empty selection too: a command that clears must drop the old selection even
  // when the click met no row.
  selections->select(selection, command);
}

QRegion RowListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int top = TopRow(), h = RowHeight();
  const int last = top + viewport()->height() / h;  // the row cut by the bottom edge too
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex() || modelColumn() < range.left() || modelColumn() > range.right()) continue;
    // Cut to the rows in view, so a range of a million rows adds one rectangle of a few, and the
    // products below stay near the viewport's height.
    const int a = std::max(range.top(), top), b = std::min(range.bottom(), last);
    if (a <= b) region += QRect(0, (a - top) * h, viewport()->width(), (b - a + 1) * h);
  }
  return region;
}

void RowListView::scrollContentsBy(int, int) {
  // Scrolling moves the rows under a pointer that stands still, and no hover event need follow, so
  // the row below it is looked up again.
  if (viewport()->underMouse()) {
    const QModelIndex under = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    hover_ = under;
  }
  // The distances passed in are in rows, as the bar counts, and not pixels to shift the picture
  // by; the whole viewport is drawn again.
  viewport()->update();
}

void RowListView::paintEvent(QPaintEvent* e) {
  QAbstractItemDelegate* delegate = itemDelegate();
  const int rows = Rows();
  if (!delegate || rows == 0) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QPainter painter(viewport());
  const QRect area = e->rect();
  const qint64 first = std::max<qint64>(0, RowAtY(area.top()));
  const qint64 last = std::min<qint64>(rows - 1, RowAtY(area.bottom()));
  const QModelIndex current = currentIndex();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const QStyle::State state = option.state;
  const bool enabled = (state & QStyle::State_Enabled) != 0;
  const bool alternate = alternatingRowColors();
  const QItemSelectionModel* selections = selectionModel();
  for (qint64 r = first; r <= last; ++r) {
    const QModelIndex index = model()->index(static_cast<int>(r), modelColumn(), rootIndex());
    option.rect = visualRect(index);
    option.state = state;
    if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
    // In a disabled view each row keeps the disabled look, whatever its own flags say.
    if (enabled) {
      const bool itemEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
      option.state.setFlag(QStyle::State_Enabled, itemEnabled);
      option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
    }
    if (focus && current == index) option.state |= QStyle::State_HasFocus;
    option.state.setFlag(QStyle::State_MouseOver, index == hover_);
    // Goes by the row's number and not its place on screen, so a row keeps its shade while the
    // list scrolls.
    option.features.setFlag(QStyleOptionViewItem::Alternate, alternate && (r & 1) != 0);
    delegate->paint(&painter, option, index);
  }
}

bool RowListView::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
      const QModelIndex under = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint());
      if (under != QModelIndex(hover_)) {
        // Only the row left and the row entered are drawn again. If either is no row, its
        // rectangle is empty and nothing is drawn for it.
        viewport()->update(visualRect(hover_));
        viewport()->update(visualRect(under));
        hover_ = under;
      }
      break;
    }
    case QEvent::HoverLeave:
      if (hover_.isValid()) viewport()->update(visualRect(hover_));
      hover_ = QPersistentModelIndex();
      break;
    case QEvent::ToolTip:
      ShowToolTip(static_cast<QHelpEvent*>(e));
      // Ends here, as the base class would ask the delegate for a tooltip of its own.
      return true;
    default: break;
  }
  return QListView::viewportEvent(e);
}

bool RowListView::TextCut(const QModelIndex& index) const {
  if (!index.isValid()) return false;
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return false;
  // A row holds one line; further lines are cut.
  if (text.contains(QLatin1Char('\n'))) return true;
  // The room the style gives the text, less the margins it draws it within.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  option.index = index;
  option.text = text;
  option.features |= QStyleOptionViewItem::HasDisplay;
  QStyle* s = style();
  const QRect room = s->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
  const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  // With a frame margin of 2, margin is 3, and a room of 100 pixels holds a text of up to 94.
  return QFontMetrics(option.font).horizontalAdvance(text) > room.width() - 2 * margin;
}

void RowListView::ShowToolTip(QHelpEvent* e) {
  const QModelIndex index = indexAt(e->pos());
  if (!TextCut(index)) {
    QToolTip::hideText();
    e->ignore();
    return;
  }
  // As plain text, wrapped to the screen: a value may hold anything.
  const QString text = Qt::convertFromPlainText(index.data(Qt::DisplayRole).toString(), Qt::WhiteSpaceNormal);
  // The tooltip goes away once the pointer leaves the row's rectangle.
  QToolTip::showText(e->globalPos(), text, viewport(), visualRect(index));
}

}  // namespace platform_internal
