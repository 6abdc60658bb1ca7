#pragma once
// TLookupBox: the row that a key box names, found by its name. It sits
// beside an edit box that holds a key (KeyBox) and shows the name of the
// row that the key names; typing into it asks for the rows whose names
// match (OnSearch), which the program gives as suggestions in a list below
// the box. Up and Down choose a suggestion, Enter or a click takes its key
// into the key box (as if typed there), Escape closes the list. The list
// asks for more rows (OnMore) when it is scrolled or moved to its end, or
// shows its last row, and the program said that there are more. F2 asks to open the key's row
// (OnOpenRow).
//
// The table, key and name columns (LookupTable, LookupKey, LookupDisplay)
// are the stored names of what the program searches; the box itself reads
// no database.

#include <memory>
#include <string>
#include <vector>

#include "Control.h"
#include "Events.h"

class TEdit;

struct TLookupRow {
  std::string key;
  std::string name;
};

class TLookupBox : public TControl {
 public:
  explicit TLookupBox(TComponent* owner);
  ~TLookupBox() override;
  std::string ClassName() const override { return "TLookupBox"; }

  TEdit* KeyBox() const { return keyBox_; }
  void SetKeyBox(TEdit* box);
  const std::string& LookupTable() const { return table_; }
  void SetLookupTable(const std::string& table) { table_ = table; }
  const std::string& LookupKey() const { return key_; }
  void SetLookupKey(const std::string& column) { key_ = column; }
  const std::string& LookupDisplay() const { return display_; }
  void SetLookupDisplay(const std::string& column) { display_ = column; }

  // The text shown: the name of the key box's row, as the program set it,
  // or what the user is typing.
  std::string Text() const;
  // Shows a name; the list of suggestions closes.
  void SetText(const std::string& text);

  // The suggestions in the list below the box: replaced, or added to (the
  // rows after those shown). `more`: the program has more rows to give.
  // An empty list closes; a list that is not empty opens with its first
  // row current.
  void SetSuggestions(const std::vector<TLookupRow>& rows, bool more);
  void AddSuggestions(const std::vector<TLookupRow>& rows, bool more);
  int SuggestionCount() const;
  const TLookupRow& Suggestion(int index) const;
  bool SuggestionsShown() const;
  bool MoreSuggestions() const;
  // The row that Enter takes; -1 with none.
  int CurrentSuggestion() const;
  // Takes the suggestion's key into the key box and shows its name.
  void Choose(int index);

  // The text that the user typed, to search for (an empty one closes the
  // list first).
  std::function<void(TLookupBox& box, const std::string& text)> OnSearch;
  // The list wants the rows after those it has (AddSuggestions).
  std::function<void(TLookupBox& box)> OnMore;
  // The key box's text has changed, by the program or by typing.
  TNotifyEvent OnKeyChange;
  // F2 in the box: the user asks to open the key box's row.
  TNotifyEvent OnOpenRow;

 private:
  TEdit* keyBox_ = nullptr;
  std::string table_, key_, display_;
};

// Registers TLookupBox and its properties for designs.
void RegisterLookupBoxClass();
