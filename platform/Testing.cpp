#include "Testing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <map>

#include "Exceptions.h"
#include "internal/ControlImpl.h"

namespace Testing {

namespace {

QWidget* WidgetOf(TControl& c) {
  QWidget* w = c.Impl().widget;
  if (!w) throw Exception("the control " + c.Name() + " has no window");
  return w;
}

Qt::Key KeyOf(const std::string& name) {
  static const std::map<std::string, Qt::Key> keys = {
      {"Tab", Qt::Key_Tab},       {"Backtab", Qt::Key_Backtab}, {"Down", Qt::Key_Down},
      {"Up", Qt::Key_Up},         {"Left", Qt::Key_Left},       {"Right", Qt::Key_Right},
      {"Home", Qt::Key_Home},     {"End", Qt::Key_End},         {"PageUp", Qt::Key_PageUp},
      {"PageDown", Qt::Key_PageDown}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},
      {"Space", Qt::Key_Space},   {"Escape", Qt::Key_Escape},   {"Backspace", Qt::Key_Backspace},
      {"Delete", Qt::Key_Delete},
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
  view->scrollTo(idx);
  const QRect rect = view->visualRect(idx);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void TypeText(TControl& control, const std::string& text) {
  QWidget* w = WidgetOf(control);
  if (!w->isEnabled() || w->focusPolicy() == Qt::NoFocus) return;  // a user could not type there
  w->setFocus(Qt::MouseFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->end(false);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->moveCursor(QTextCursor::End);
  const QString q = QString::fromStdString(text);
  for (QChar ch : q) {
    if (ch == QLatin1Char('\n')) QTest::keyClick(w, Qt::Key_Return);
    else QTest::keyClicks(w, QString(ch));
  }
}

void PressKey(TForm& form, const std::string& key, bool alt) {
  QWidget* window = WidgetOf(form);
  // The user types into the window in front: bring it there first, as
  // accelerators only reach the active window.
  if (window->isVisible() && QApplication::activeWindow() != window) {
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 1000);
  }
  QWidget* target = QApplication::focusWidget();
  if (!target || target->window() != window) target = window->focusWidget();
  if (!target) target = window;
  QTest::keyClick(target, KeyOf(key), alt ? Qt::AltModifier : Qt::NoModifier);
}

void ProcessEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

bool IsShownWithCaption(TForm& form, const std::string& caption) {
  QWidget* w = form.Impl().widget;
  return w && w->isVisible() && w->windowTitle() == QString::fromStdString(caption);
}

DialogRecorder::DialogRecorder() : previous_(CurrentDialogService()) { SetDialogService(this); }

DialogRecorder::~DialogRecorder() { SetDialogService(previous_); }

int DialogRecorder::ShowMessageBox(const std::string& text, TMsgDlgType type,
                                   const TMsgDlgButtons& buttons, long helpContext) {
  boxes.push_back({text, type, buttons, helpContext, Screen ? Screen->Cursor() : crDefault});
  if (onShow) onShow(boxes.back());
  return answer;
}

}  // namespace Testing
