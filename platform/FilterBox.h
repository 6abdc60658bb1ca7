#pragma once
// TFilterBox: a box above a list into which the user types the text that
// the list's rows are to contain, with the count of the rows that it shows
// at its right ("12 of 3,503"). Each change of the text by typing is an
// OnChange; Escape empties a box that holds text (an OnChange too), and
// Down goes on to the list. The
// box reads no database: the program narrows the list.

#include <string>

#include "Control.h"
#include "Events.h"

class TListBox;

class TFilterBox : public TControl {
 public:
  explicit TFilterBox(TComponent* owner);
  std::string ClassName() const override { return "TFilterBox"; }

  // The list that it narrows.
  TListBox* ListBox() const { return listBox_; }
  void SetListBox(TListBox* list) { listBox_ = list; }

  std::string Text() const;
  // Sets the text without an OnChange.
  void SetText(const std::string& text);
  std::string CountText() const;
  void SetCountText(const std::string& text);

  TNotifyEvent OnChange;

 private:
  TListBox* listBox_ = nullptr;
};

// "12 of 3,503": the rows shown of all, with thousands grouped by commas.
std::string FilterCountText(long long shown, long long all);
// "3,503".
std::string GroupedNumber(long long n);

// Registers TFilterBox and its properties for designs.
void RegisterFilterBoxClass();
