#pragma once
// The standard controls: edit box, memo, list box, button and label.

#include <string>

#include "Control.h"
#include "Events.h"
#include "Strings.h"

// A one-line edit box holding at most 255 characters.
class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  std::string ClassName() const override { return "TEdit"; }
  std::string Text() const;
  void SetText(const std::string& text);  // cut to 255 characters
  void Clear() { SetText(""); }
};

// A multi-line edit box. Lines() reads and writes the widget itself.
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

 private:
  std::unique_ptr<TStrings> lines_;
};

// A list box. Items() is the list's own storage: adding a million items one
// at a time stays fast, because the widget learns of new items in batches.
class TListBox : public TControl {
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;
  std::string ClassName() const override { return "TListBox"; }
  TStrings& Items();
  // -1 when nothing is selected. Setting an index with no item selects nothing.
  int ItemIndex() const;
  void SetItemIndex(int index);
  int ItemHeight() const;
  void SetItemHeight(int height);  // design pixels
  bool Sorted() const { return false; }

  // When the user selects an item by mouse or keyboard.
  TNotifyEvent OnClick;

 private:
  std::unique_ptr<TStrings> items_;
};

// A push button. "&" in the caption marks the accelerator: Alt with the
// letter presses the button.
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

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  std::string ClassName() const override { return "TLabel"; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);
};
