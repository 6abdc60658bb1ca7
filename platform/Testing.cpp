/*
 * Drives the controls through their Qt widgets as a user would, and reads back what those widgets
 * show. Most helpers fetch the widget with WidgetOf, then send it mouse or key events or query its
 * state. OnNextRealBox and OnNextConflictBox must be called before the code that opens a modal
 * box, because they poll from a timer that fires inside the box's own event loop. DialogRecorder
 * works the other way: it takes the place of the dialog service, records each request and returns
 * a preset answer.
 */
#include "Testing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <map>
#include <memory>

#include "Exceptions.h"
#include "db/DataSet.h"
#include "db/internal/DataSetImpl.h"
#include "internal/ControlImpl.h"

namespace Testing {

namespace {

// Throws instead of returning null, so callers use the result without a test.
QWidget* WidgetOf(TControl& c) {
  QWidget* w = c.Impl().widget;
  if (!w) throw Exception("the control " + c.Name() + " has no window");
  return w;
}

// Letters ignore case: "c" and "C" both give Key_A + 2, which is Key_C. Shift has to be asked for
// separately, as PressKey does with its prefix.
Qt::Key KeyOf(const std::string& name) {
  static const std::map<std::string, Qt::Key> keys = {
      {"Tab", Qt::Key_Tab},       {"Backtab", Qt::Key_Backtab}, {"Down", Qt::Key_Down},
      {"Up", Qt::Key_Up},         {"Left", Qt::Key_Left},       {"Right", Qt::Key_Right},
      {"Home", Qt::Key_Home},     {"End", Qt::Key_End},         {"PageUp", Qt::Key_PageUp},
      {"PageDown", Qt::Key_PageDown}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},
      {"Space", Qt::Key_Space},   {"Escape", Qt::Key_Escape},   {"Backspace", Qt::Key_Backspace},
      {"Delete", Qt::Key_Delete}, {"F2", Qt::Key_F2},
  };
  auto it = keys.find(name);
  if (it != keys.end()) return it->second;
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return static_cast<Qt::Key>(Qt::Key_A + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (c - '0'));
  }
  throw Exception("unknown key name '" + name + "'");
}

}  // namespace

void Click(TControl& control) {
  QWidget* w = WidgetOf(control);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void ClickItem(TListBox& list, int index) {
  auto* view = static_cast<QListView*>(WidgetOf(list));
  // Reading the item index announces pending rows to the view.
  (void)list.ItemIndex();
  QModelIndex idx = view->model()->index(index, 0);
  if (!idx.isValid()) throw Exception("the list " + list.Name() + " has no item " + std::to_string(index));
  // Scrolling comes before visualRect, because the rectangle is relative to the viewport and an
  // item out of view has no spot there to click.
  view->scrollTo(idx);
  const QRect rect = view->visualRect(idx);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void TypeText(TControl& control, const std::string& text) {
  QWidget* w = WidgetOf(control);
  if (!w->isEnabled() || w->focusPolicy() == Qt::NoFocus) return;  // a user could not type there
  w->setFocus(Qt::MouseFocusReason);
  // Moving to the end without marking drops any selection, so the typed text is appended and
  // replaces nothing.
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->end(false);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->moveCursor(QTextCursor::End);
  // One key per character; characters beyond ASCII come as the text of a
  // key the toolkit does not know, as an input method delivers them.
  for (char32_t cp : QString::fromStdString(text).toUcs4()) {
    if (cp == U'\n') {
      QTest::keyClick(w, Qt::Key_Return);
    } else if (cp >= 0x20 && cp < 0x7F) {
      QTest::keyClick(w, static_cast<char>(cp));
    } else {
      // A character above U+FFFF takes two UTF-16 units in ch but is still sent as one key.
      // Control characters other than the line break also come this way, so a tab arrives as text
      // and does not move the focus.
      const QString ch = QString::fromUcs4(&cp, 1);
      QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, ch, Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, ch, Qt::NoModifier);
    }
  }
}

void Paste(TControl& control, const std::string& text) {
  QWidget* w = WidgetOf(control);
  if (!w->isEnabled() || w->focusPolicy() == Qt::NoFocus) return;
  w->setFocus(Qt::MouseFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->end(false);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->moveCursor(QTextCursor::End);
  // The text stays on the clipboard afterwards, replacing what was there. A control that takes no
  // input returns earlier and leaves the clipboard alone.
  QApplication::clipboard()->setText(QString::fromStdString(text));
  QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

void PressKey(TForm& form, const std::string& key, bool alt) {
  QWidget* window = WidgetOf(form);
  // The user types into the window in front: bring it there first, as
  // accelerators only reach the active window.
  if (window->isVisible() && QApplication::activeWindow() != window) (void)Activate(form);
  // The focus widget may be missing or belong to another window; then the form's own remembered
  // focus widget gets the key, and failing that the window itself.
  QWidget* target = QApplication::focusWidget();
  if (!target || target->window() != window) target = window->focusWidget();
  if (!target) target = window;
  // "Ctrl+" and "Shift+" before the key's name hold those down too.
  Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
  std::string name = key;
  // Each prefix is tried once, in this order, so "Ctrl+Shift+End" becomes End with both modifiers,
  // while "Shift+Ctrl+End" leaves "Ctrl+End", which KeyOf rejects.
  for (const auto& [prefix, modifier] : {std::pair{std::string("Ctrl+"), Qt::ControlModifier},
                                         std::pair{std::string("Shift+"), Qt::ShiftModifier}})
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      modifiers |= modifier;
      name = name.substr(prefix.size());
    }
  QTest::keyClick(target, KeyOf(name), modifiers);
}

// Handling one event may post others, which the later rounds deliver. The number of rounds is
// fixed, so a longer chain may still be pending on return.
void ProcessEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;  // so that the wait for events ends in time to look again
  wake.start(10);
  // The condition is tested before the clock, so a timeout of 0 still succeeds when it already
  // holds.
  while (!done()) {
    if (clock.elapsed() >= timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool IsShownWithCaption(TForm& form, const std::string& caption) {
  // Reads the widget directly, not through WidgetOf, so a form without a window gives false
  // instead of an exception.
  QWidget* w = form.Impl().widget;
  return w && w->isVisible() && w->windowTitle() == QString::fromStdString(caption);
}

double DesignScale() { return platform_internal::DesignScale(); }

ScreenRect WidgetGeometry(TControl& control) {
  const QRect g = WidgetOf(control)->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

// Returns the geometry in effect after the events have run, which may differ from the size asked
// for when the size hints limit it.
ScreenRect ResizeByUser(TForm& form, int width, int height) {
  QWidget* w = WidgetOf(form);
  // A window manager resizes the window, within the size hints that the
  // window gave it; the widget learns of it from the window.
  if (QWindow* window = w->windowHandle()) window->resize(width, height);
  else w->resize(width, height);
  ProcessEvents();
  const QRect g = w->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

ScreenRect StatusLineGeometry(TForm& form) {
  const auto* line = WidgetOf(form)->findChild<QLabel*>(QStringLiteral("platform_status_line"), Qt::FindDirectChildrenOnly);
  // isHidden tells only whether the line itself was hidden, so a line on a form not yet shown
  // still reports its geometry.
  if (!line || line->isHidden()) return {0, 0, 0, 0};
  const QRect g = line->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

int FirstCharShown(TControl& edit) {
  auto* box = qobject_cast<QLineEdit*>(WidgetOf(edit));
  if (!box) throw Exception(edit.Name() + " is no edit box");
  // The widget scrolls its text as it paints it.
  box->repaint();
  const QRect inside = box->contentsRect().marginsRemoved(box->textMargins());
  const int at = box->cursorPositionAt(QPoint(inside.left() + 3, inside.center().y()));
  // Counts whole characters, not UTF-16 units: with one character above U+FFFF scrolled out, the
  // position is 2 but the result is 1.
  return static_cast<int>(box->text().left(at).toUcs4().size());
}

int WidgetFontPixelSize(TControl& control) {
  const QFont f = WidgetOf(control)->font();
  // pixelSize is -1 for a font set in points; QFontInfo then gives the size really used.
  return f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
}

int WidgetLineHeight(TControl& control) { return QFontMetrics(WidgetOf(control)->font()).height(); }

bool WidgetShown(TControl& control) { return WidgetOf(control)->isVisible(); }

// List views, memos and labels are frames and are judged by their frame style. A line edit is no
// QFrame, so having a style sheet of its own counts as flat; other widgets give false.
bool DrawnFlat(TControl& control) {
  QWidget* w = WidgetOf(control);
  if (auto* frame = qobject_cast<QFrame*>(w))
    return frame->frameShape() == QFrame::Box && frame->frameShadow() == QFrame::Plain;
  if (qobject_cast<QLineEdit*>(w)) return !w->styleSheet().isEmpty();
  return false;
}

// Does not read the item index first, unlike ViewRowHeight, so pending rows are not announced by
// this call.
int ViewRowCount(TListBox& list) {
  return static_cast<QListView*>(WidgetOf(list))->model()->rowCount();
}

std::string ViewItemText(TListBox& list, int index) {
  QAbstractItemModel* model = static_cast<QListView*>(WidgetOf(list))->model();
  return model->data(model->index(index, 0)).toString().toStdString();
}

int ViewRowHeight(TListBox& list) {
  auto* view = static_cast<QListView*>(WidgetOf(list));
  (void)list.ItemIndex();  // announces pending rows
  const QModelIndex first = view->model()->index(0, 0);
  return first.isValid() ? view->visualRect(first).height() : 0;
}

bool ViewShowsItem(TListBox& list, int index) {
  auto* view = static_cast<QListView*>(WidgetOf(list));
  (void)list.ItemIndex();  // announces pending rows
  const QModelIndex item = view->model()->index(index, 0);
  // The whole item must lie inside the viewport; one cut off at the edge counts as not shown.
  return item.isValid() && view->viewport()->rect().contains(view->visualRect(item));
}

bool WaitCursorShown() {
  const QCursor* c = QApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

std::size_t RowStoreBytes(const TDataSet& dataSet) { return dataSet.Impl().rows->store.BytesHeld(); }

// Runs f from the event loop, not before this call returns, so it can act while a modal box
// started afterwards is open.
void RunLater(std::function<void()> f) {
  QTimer::singleShot(0, qApp, std::move(f));
}

// The handler shares ownership of the count, so it stays valid if the data set outlives this
// object. It is not taken off again, and a handler assigned to AfterOpen later replaces it.
OpenCounter::OpenCounter(TDataSet& dataSet) : count_(std::make_shared<int>(0)) {
  TNotifyEvent inner = dataSet.AfterOpen;
  dataSet.AfterOpen = [count = count_, inner](TObject* sender) {
    ++*count;
    if (inner) inner(sender);
  };
}

void CloseByUser(TForm& form) { WidgetOf(form)->close(); }

// Waits up to one second for the window to become active; false means that it did not.
bool Activate(TForm& form) {
  QWidget* w = WidgetOf(form);
  if (!w->isVisible()) form.Show();
  w->activateWindow();
  return QTest::qWaitForWindowActive(w, 1000);
}

void OnNextRealBox(std::function<void(const RealBox&)> inspect, const std::string& press) {
  // The timer belongs to the application and removes itself when done.
  auto* timer = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, inspect, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (++*tries > 500) {  // no box within five seconds
        timer->stop();
        timer->deleteLater();
      }
      return;
    }
    // Stopped before inspect and the click, since either may run events, and another timeout would
    // then handle the same box twice.
    timer->stop();
    timer->deleteLater();
    RealBox seen;
    seen.caption = box->windowTitle().toStdString();
    seen.text = box->text().toStdString();
    switch (box->icon()) {
      case QMessageBox::Critical: seen.icon = "error"; break;
      case QMessageBox::Warning: seen.icon = "warning"; break;
      case QMessageBox::Information: seen.icon = "information"; break;
      case QMessageBox::Question: seen.icon = "question"; break;
      default: seen.icon = "none"; break;
    }
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      // Button texts lose their accelerator mark, so press is given as "Yes" for a button labelled
      // "&Yes".
      const std::string text = b->text().remove(QLatin1Char('&')).toStdString();
      seen.buttons.push_back(text);
      if (text == press) target = b;
    }
    if (inspect) inspect(seen);
    // With no button of that text the box is rejected, so that it does not stay open and block the
    // code that showed it.
    if (target) target->click();
    else box->reject();
  });
  timer->start();
}

void OnNextConflictBox(std::function<void(const RealConflictBox&)> inspect, const std::string& press) {
  auto* timer = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, inspect, press] {
    QWidget* modal = QApplication::activeModalWidget();
    // The dialog is recognised by its object name, so another modal window in front just counts as
    // a try without success.
    auto* box = modal && modal->objectName() == QStringLiteral("ConflictDialog") ? qobject_cast<QDialog*>(modal) : nullptr;
    if (!box) {
      if (++*tries > 500) {
        timer->stop();
        timer->deleteLater();
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    RealConflictBox seen;
    seen.title = box->windowTitle().toStdString();
    if (auto* label = box->findChild<QLabel*>()) seen.text = label->text().toStdString();
    QAbstractButton* target = nullptr;
    auto* buttonRow = box->findChild<QDialogButtonBox*>();
    for (QAbstractButton* b : buttonRow ? buttonRow->buttons() : QList<QAbstractButton*>{}) {
      const std::string text = b->text().remove(QLatin1Char('&')).toStdString();
      seen.buttons.push_back(text);
      if (text == press) target = b;
    }
    if (auto* table = box->findChild<QTableWidget*>()) {
      for (int r = 0; r < table->rowCount(); ++r) {
        // A cell without an item is read as empty text, so each row has as many entries as the
        // table has columns.
        std::vector<std::string> row;
        for (int k = 0; k < table->columnCount(); ++k)
          row.push_back(table->item(r, k) ? table->item(r, k)->text().toStdString() : "");
        seen.cells.push_back(std::move(row));
      }
    }
    if (inspect) inspect(seen);
    if (target) {
      target->click();
    } else {
      // Sends a real Escape key, so the dialog's own key handling decides the outcome. sendEvent
      // delivers at once, which allows the event to live on the stack.
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    }
  });
  timer->start();
}

// Remembers the current service before replacing it. Nested recorders must end in reverse order,
// or a destructor would put back a service that is already gone.
DialogRecorder::DialogRecorder() : previous_(CurrentDialogService()) { SetDialogService(this); }

DialogRecorder::~DialogRecorder() { SetDialogService(previous_); }

int DialogRecorder::ShowMessageBox(const std::string& text, TMsgDlgType type,
                                   const TMsgDlgButtons& buttons, long helpContext) {
  boxes.push_back({text, type, buttons, helpContext, Screen ? Screen->Cursor() : crDefault});
  if (onShow) onShow(boxes.back());
  // Read after onShow has run, so the callback can still choose the answer for this box;
  // ShowConflict works the same way.
  return answer;
}

TConflictChoice DialogRecorder::ShowConflict(const TConflict& conflict) {
  conflicts.push_back({conflict, ConflictTexts(conflict), Screen ? Screen->Cursor() : crDefault});
  if (onConflict) onConflict(conflicts.back());
  return conflictAnswer;
}

}  // namespace Testing
