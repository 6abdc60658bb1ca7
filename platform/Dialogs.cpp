/*
 * Shows message boxes, either through an installed service or as a Qt box. MessageDlg makes that
 * choice on each call; the Qt path maps the button set to Qt's standard buttons through one table
 * and maps the pressed button back through the same table. Without an application object the text
 * goes to stderr and an answer is returned at once.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <utility>
#include <vector>

#include "internal/ModalState.h"

namespace {

// While this is nullptr, MessageDlg uses the Qt box.
TDialogService* service = nullptr;

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
  }
  // Reached only by a value outside the enumerators.
  return QMessageBox::NoIcon;
}

struct ButtonInfo {
  TMsgDlgBtn button;
  QMessageBox::StandardButton standard;
  int result;
};

// In the order the buttons appear in a box.
const std::vector<ButtonInfo>& Buttons() {
  static const std::vector<ButtonInfo> buttons = {
      {mbYes, QMessageBox::Yes, mrYes},         {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},            {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort},   {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
      {mbHelp, QMessageBox::Help, mrNone},
  };
  return buttons;
}

int ShowQtBox(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons) {
  if (!QApplication::instance()) {
    // No toolkit to show a box with: say it on the error stream instead.
    std::fprintf(stderr, "%s: %s\n", DialogCaption(type).c_str(), text.c_str());
    // Nobody can answer here, so the result is fixed: a box with only Yes and No gives mrCancel.
    return buttons.count(mbOK) ? mrOk : mrCancel;
  }
  QMessageBox box(IconOf(type), QString::fromStdString(DialogCaption(type)),
                  QString::fromStdString(text), QMessageBox::NoButton, QApplication::activeWindow());
  // Keeps Qt from guessing rich text, so a message containing "<b>" shows those characters.
  box.setTextFormat(Qt::PlainText);
  QMessageBox::StandardButtons standard;
  for (const ButtonInfo& b : Buttons())
    if (buttons.count(b.button)) standard |= b.standard;
  // An empty button set still gets an OK button; pressing it returns mrOk, because the loop below
  // searches the whole table and not just the requested buttons.
  if (!standard) standard = QMessageBox::Ok;
  box.setStandardButtons(standard);
  int pressed;
  {
    // The inner scope ends this object's life as soon as exec returns, before the result is worked
    // out.
    const platform_internal::ModalBoxShown shown;
    pressed = box.exec();
  }
  for (const ButtonInfo& b : Buttons())
    if (pressed == b.standard) return b.result;
  // The box was closed without a button (Escape or its close box).
  return buttons.count(mbCancel) ? mrCancel : (buttons.count(mbOK) ? mrOk : mrNone);
}

}  // namespace

std::string DialogCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    case mtCustom: break;
  }
  // A custom box takes the application's name as its caption, which is empty when there is no
  // application object.
  return QApplication::instance() ? QApplication::applicationName().toStdString() : std::string();
}

int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
               long helpContext) {
  if (service) return service->ShowMessageBox(text, type, buttons, helpContext);
  // The help context has no help file to open here; the box shows as is.
  return ShowQtBox(text, type, buttons);
}

// Only the pointer is kept, so the service must outlive its installation; passing nullptr brings
// the Qt box back.
void SetDialogService(TDialogService* s) { service = s; }

TDialogService* CurrentDialogService() { return service; }
