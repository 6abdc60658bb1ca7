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
};

// Registers TLabel and its properties for designs.
void RegisterLabelClass();
