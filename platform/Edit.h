#pragma once
// TEdit: a one-line edit box holding at most 255 characters.

#include <functional>
#include <string>

#include "Control.h"

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  std::string ClassName() const override { return "TEdit"; }
  std::string Text() const;
  // Cut to 255 characters; the cursor goes to the start, so that a text
  // longer than the box shows its start.
  void SetText(const std::string& text);
  void Clear() { SetText(""); }
  // True when the user's typing has made the text other than what the
  // program last set (typing it back as it was makes it false again).
  bool Modified() const;
  // The text that the program last set (what Modified compares with).
  std::string ProgramText() const;
  // The characters that the user can type into the box: 255 unless set
  // lower (a length outside 1 to 255 sets 255). Text that the program sets
  // is cut at 255 only.
  int MaxLength() const;
  // The cursor's place: the characters before it.
  int SelStart() const;
  // A read-only box shows its text and takes no typing; the program still
  // sets it.
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  void SetMaxLength(int length);

  // ---- A box that tells NULL from the empty text ----
  //
  // A box holds NULL once the program sets it so (SetNull) or, where the
  // box allows NULL, the user presses Ctrl+Shift+Delete in it (which
  // counts as typing); any text set or typed ends it. A box that holds
  // NULL is empty and shows its placeholder in grey ("NULL" unless set
  // otherwise); an empty box that does not hold NULL shows nothing.
  void SetNull();
  bool IsNull() const;
  bool AllowNull() const;
  void SetAllowNull(bool allow);
  std::string Placeholder() const;
  void SetPlaceholder(const std::string& text);
  // With true, MaxLength stops typing only: a text pasted (or dropped)
  // into the box stays whole up to 255 characters, for the program to
  // refuse with a message rather than cut without a sign.
  void SetLimitTypingOnly(bool typingOnly);
  // The text shown beside the mouse pointer over the box; "" for none.
  std::string ToolTip() const;
  void SetToolTip(const std::string& text);
  // Called while the user types, with the box, each time the text that
  // the box holds has come to its MaxLength (typing then stops).
  std::function<void(TEdit&)> OnFull;
};

// Registers TEdit and its properties for designs.
void RegisterEditClass();
