#pragma once
// TEdit: a one-line edit box holding at most 255 characters.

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
};

// Registers TEdit and its properties for designs.
void RegisterEditClass();
