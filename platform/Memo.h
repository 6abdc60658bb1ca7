#pragma once
// TMemo: a multi-line edit box. Lines() reads and writes the widget itself.

#include <memory>
#include <string>

#include "Control.h"
#include "Strings.h"

class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;
  std::string ClassName() const override { return "TMemo"; }
  TStrings& Lines();
  // The whole text, lines separated by "\n".
  std::string Text() const;
  void SetText(const std::string& text);
  void Clear() { SetText(""); }
  // True when the user's typing has made the text other than what the
  // program last set, through SetText or Lines.
  bool Modified() const;

 private:
  std::unique_ptr<TStrings> lines_;
};

// Registers TMemo and its properties for designs.
void RegisterMemoClass();
