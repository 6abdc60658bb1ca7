#pragma once
// TListBox: a list box. Items() is the list's own storage: adding a million
// items one at a time stays fast, because the widget learns of new items in
// batches; items added with AddFieldValue refer to the data set's rows
// instead of copying their texts. Typing the first letters of an item
// selects it (a click), as list boxes do.

#include <memory>
#include <string>

#include "Control.h"
#include "Events.h"
#include "Strings.h"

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

// Registers TListBox and its properties for designs.
void RegisterListBoxClass();
