#pragma once
// Test support: drive the controls as a user would (real mouse and key
// events through the widget toolkit) and record message boxes.

#include <functional>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace Testing {

// A mouse click in the middle of the control.
void Click(TControl& control);
// A mouse click on item `index` of the list box (scrolled into view first).
void ClickItem(TListBox& list, int index);
// Gives the control the keyboard focus as a click would, then types the
// text key by key.
void TypeText(TControl& control, const std::string& text);
// A key press on the control that has the focus in that form ("Tab",
// "Down", "Up", "Return", "Space", a letter), optionally with Alt.
void PressKey(TForm& form, const std::string& key, bool alt = false);
// Lets the toolkit handle pending events (paints, deferred updates).
void ProcessEvents();
// True when the form's window is shown on the screen with that caption.
bool IsShownWithCaption(TForm& form, const std::string& caption);

struct RecordedBox {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  long helpContext;
  TCursor cursorWhileShown;
};

// Records every box instead of showing it, answering `answer` (mrOk) at once.
// Installs itself while it lives.
class DialogRecorder : public TDialogService {
 public:
  DialogRecorder();
  ~DialogRecorder() override;
  int ShowMessageBox(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
                     long helpContext) override;
  std::vector<RecordedBox> boxes;
  // What every box answers.
  int answer = mrOk;
  // Called while a box is "open", for tests of what happens meanwhile.
  std::function<void(const RecordedBox&)> onShow;

 private:
  TDialogService* previous_ = nullptr;
};

}  // namespace Testing
