#pragma once
// TEdit: a one-line edit box holding at most 255 characters.

#include <string>

#include "Control.h"

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  std::string ClassName() const override { return "TEdit"; }
  std::string Text() const;
  void SetText(const std::string& text);  // cut to 255 characters
  void Clear() { SetText(""); }
  // True when the user's typing has made the text other than what the
  // program last set (typing it back as it was makes it false again).
  bool Modified() const;
};

// Registers TEdit and its properties for designs.
void RegisterEditClass();
