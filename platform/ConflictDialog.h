#pragma once
// The box that shows a row which someone else changed since it was shown:
// for each column the value as the user saw it, the value now in the
// database and the user's own, the cells that someone else changed marked.
// It goes through the same replaceable service as the message boxes
// (Dialogs.h), so that tests answer it at once.

#include <optional>
#include <string>
#include <vector>

// A value as the database gives it in text; no value is a NULL.
using TCellValue = std::optional<std::string>;

struct TConflict {
  // A delete offers "Delete anyway" and "Cancel"; an update "Keep mine",
  // "Take theirs" and "Cancel".
  bool IsDelete = false;
  // False when the row was never shown (its key was typed): the column
  // "As you saw it" is empty.
  bool Seen = true;
  std::vector<std::string> Columns;  // the captions of the rows of the box
  std::vector<TCellValue> AsSeen;    // empty when !Seen
  std::vector<TCellValue> Now;
  std::vector<TCellValue> Yours;
  // Per column: someone else changed it (now differs from as seen; every
  // column of a row never shown).
  std::vector<bool> Changed;
};

// What the user chose. KeepMine is "Delete anyway" for a delete. Escape
// and the close box are Cancel.
enum class TConflictChoice { KeepMine, TakeTheirs, Cancel };

// The box's texts.
struct TConflictTexts {
  std::string title;
  std::string text;
  std::vector<std::string> headers;  // "Column", "As you saw it", "Now in the database", "Yours"
  std::vector<std::string> buttons;  // in the order shown, without "&"
  // The cells of each row as shown: the caption (marked when changed),
  // then the three values.
  std::vector<std::vector<std::string>> rows;
};
TConflictTexts ConflictTexts(const TConflict& conflict);
// How a cell shows a value: a NULL as "(no value)".
std::string ConflictCellText(const TCellValue& value);

// Shows the box and returns the user's choice.
TConflictChoice ConflictDlg(const TConflict& conflict);
// The real box, whatever service is installed.
TConflictChoice ShowConflictBox(const TConflict& conflict);
