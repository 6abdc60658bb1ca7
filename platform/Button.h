#pragma once
// TButton: a push button. "&" in the caption marks the accelerator: Alt with
// the letter presses the button.

#include <string>

#include "Control.h"
#include "Events.h"

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner);
  std::string ClassName() const override { return "TButton"; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Presses the button as a click would (nothing when disabled).
  void Click();

  TNotifyEvent OnClick;
};

// Registers TButton and its properties for designs.
void RegisterButtonClass();
