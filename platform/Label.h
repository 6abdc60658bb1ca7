#pragma once
// TLabel: a caption on a form.

#include <string>

#include "Control.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  std::string ClassName() const override { return "TLabel"; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // The control that the label stands for: assistive technology names the
  // control by the label's caption as shown (a screen reader says "Code:,
  // edit"), and reads the label as the control's label. nullptr for none.
  // A form pairs the labels that its design leaves without one with the
  // box just right of them (TForm::InitializeForm). The caption keeps its
  // look: an "&" in it stays a plain character, no accelerator.
  TControl* FocusControl() const;
  void SetFocusControl(TControl* control);
};

// Registers TLabel and its properties for designs.
void RegisterLabelClass();
