#pragma once
// Test support: drive the controls as a user would (real mouse and key
// events through the widget toolkit), record message boxes, and read what
// the library holds behind its public interface.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConflictDialog.h"
#include "Dialogs.h"
#include "Form.h"
#include "ListBox.h"
#include "Screen.h"

class TDataSet;

namespace Testing {

// A mouse click in the middle of the control.
void Click(TControl& control);
// A mouse click on item `index` of the list box (scrolled into view first).
void ClickItem(TListBox& list, int index);
// Gives the control the keyboard focus as a click would, then types the
// text key by key.
void TypeText(TControl& control, const std::string& text);
// Gives the control the focus as a click would and pastes the text at its
// end from the clipboard (Ctrl+V).
void Paste(TControl& control, const std::string& text);
// A key press on the control that has the focus in that form ("Tab",
// "Down", "Up", "Return", "Space", "F2", a letter), optionally with Alt; a name
// may start with "Ctrl+", then "Shift+" ("Ctrl+Shift+Delete").
void PressKey(TForm& form, const std::string& key, bool alt = false);
// Lets the toolkit handle pending events (paints, deferred updates).
void ProcessEvents();
// Lets the toolkit handle events, timers included, until `done` holds or
// `timeoutMs` have passed; true when it holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// True when the form's window is shown on the screen with that caption.
bool IsShownWithCaption(TForm& form, const std::string& caption);

// What the widget toolkit shows, for checks that the controls' own
// properties cannot answer.
struct ScreenRect {
  int left, top, width, height;
};
// Resizes the form's window to width by height screen pixels as a user's
// drag of its border would, and returns its size afterwards.
ScreenRect ResizeByUser(TForm& form, int width, int height);
// Screen pixels per design pixel.
double DesignScale();
// The control's widget geometry in screen pixels, relative to its parent.
ScreenRect WidgetGeometry(TControl& control);
// The status line's geometry in screen pixels, relative to the form's
// window; all zero while it is hidden.
ScreenRect StatusLineGeometry(TForm& form);
// The first character that an edit box draws at its left, as it is
// scrolled now (0: it shows the start of its text).
int FirstCharShown(TControl& edit);
// The pixel size of the font the control's widget draws with.
int WidgetFontPixelSize(TControl& control);
// The height of a line of text (ascent plus descent) in that font.
int WidgetLineHeight(TControl& control);
// True when the widget is drawn on the screen now.
bool WidgetShown(TControl& control);
// True when an edit, memo or list box is drawn with a flat frame.
bool DrawnFlat(TControl& control);
// The rows the list box's view has been told of, and the text it shows.
int ViewRowCount(TListBox& list);
std::string ViewItemText(TListBox& list, int index);
// The height in screen pixels of a row as the view draws it.
int ViewRowHeight(TListBox& list);
// True when the view shows the whole of the item, scrolled as it is now.
bool ViewShowsItem(TListBox& list, int index);
// True while the application's windows show the wait cursor.
bool WaitCursorShown();
// The bytes that the rows of an open data set take in the library's row
// store (its blocks and its row index).
std::size_t RowStoreBytes(const TDataSet& dataSet);
// Counts the opens of a data set (each read of its rows) from now on; its
// after-open handler runs as before.
class OpenCounter {
 public:
  explicit OpenCounter(TDataSet& dataSet);
  int Count() const { return *count_; }

 private:
  std::shared_ptr<int> count_;
};
// Runs f on a later turn of the event loop (inside TApplication::Run).
void RunLater(std::function<void()> f);
// Closes the form as the user's close box does.
void CloseByUser(TForm& form);
// Makes the form the active window, as a user's click on it would; false
// when the toolkit does not activate it within a second.
bool Activate(TForm& form);
// The box that a real (not recorded) MessageDlg shows, for tests of the
// real boxes; see OnNextRealBox.
struct RealBox {
  std::string caption;
  std::string text;
  std::string icon;  // "error", "warning", "information", "question", "none"
  std::vector<std::string> buttons;  // the buttons' texts without "&"
};
// Runs `inspect` on the next real message box once it is open, then presses
// the button with the text `press` (e.g. "OK").
void OnNextRealBox(std::function<void(const RealBox&)> inspect, const std::string& press);

// A conflict box that the recorder answered, with the texts it would show.
struct RecordedConflict {
  TConflict conflict;
  TConflictTexts texts;
  TCursor cursorWhileShown;
};

// Runs `inspect` on the next real conflict box once it is open (its title,
// its text, its buttons and the cells of its table, row by row), then
// presses the button with the text `press`, or the Escape key for
// "Escape".
struct RealConflictBox {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  std::vector<std::vector<std::string>> cells;
};
void OnNextConflictBox(std::function<void(const RealConflictBox&)> inspect, const std::string& press);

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
  TConflictChoice ShowConflict(const TConflict& conflict) override;
  std::vector<RecordedBox> boxes;
  // The conflict boxes, apart from the message boxes, and what each
  // answers: "Keep mine" ("Delete anyway"), the choice that goes on with
  // the user's action, unless set.
  std::vector<RecordedConflict> conflicts;
  TConflictChoice conflictAnswer = TConflictChoice::KeepMine;
  // Called while a conflict box is "open".
  std::function<void(const RecordedConflict&)> onConflict;
  // What every box answers.
  int answer = mrOk;
  // Called while a box is "open", for tests of what happens meanwhile.
  std::function<void(const RecordedBox&)> onShow;

 private:
  TDialogService* previous_ = nullptr;
};

}  // namespace Testing
