#pragma once
// TMemo: a multi-line edit box. Lines() reads and writes the widget itself.
// The user types and pastes at most 255 characters into it, as Text()
// reads them (a line break is one character), and no NUL character.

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
  // The characters that the user can type or paste into the memo: 255
  // unless set lower (a length outside 1 to 255 sets 255). Text that the
  // program sets, through Lines() too, is not cut; the user does not
  // lengthen a longer one.
  int MaxLength() const;
  void SetMaxLength(int length);
  // The whole text, lines separated by "\n".
  std::string Text() const;
  void SetText(const std::string& text);
  void Clear() { SetText(""); }
  // True when the user's typing has made the text other than what the
  // program last set, through SetText or Lines.
  bool Modified() const;
  // The text that the program last made it (what Modified compares with).
  std::string ProgramText() const;

 private:
  std::unique_ptr<TStrings> lines_;
};

// Registers TMemo and its properties for designs.
void RegisterMemoClass();
