#pragma once
// Finding rows in a record editor (TTableEditor): the lookups of its key
// boxes and the filter over its list, as its design places them.
//
// A lookup box (TLookupBox) beside a key box shows the name of the row
// that the key names in another table, read by the key whenever the key
// box's text changes. Typing into it searches that table's name column on
// the server, ignoring case: names that start with the text first, then
// those that contain it (read once the first are shown), 50 at a time,
// more as the list scrolls to its end. A key that the table does not hold is refused before an Add or
// Update, naming the column and the table. F2 in the lookup box opens the
// key's row in an editor of its own table, generated from its schema as
// --new-form writes it (a key into the form's own table selects the row in
// its list instead).
//
// The filter box (TFilterBox) narrows the list to the rows whose listed
// column contains its text, ignoring case: the condition becomes part of
// the list query's own text, with the text as a parameter, so that every
// later read of the list (a refresh after a change, an Add, a Cancel)
// reads it filtered. The box shows "12 of 3,503". While the boxes hold a
// change that the user has not sent, the list is not read again: the new
// filter waits for the next read (ApplyPendingFilter). The box takes no
// text in new-row mode.
//
// Statements: names as the driver quotes them, typed text only as
// parameters (platform/db/TextSearch.h). On SQLite, a text of three
// characters or more in the middle of a name is read through the
// full-text table of the column when the database holds it when the form
// opens (HasSearchIndex); PostgreSQL's trigram index needs no statement of
// its own.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TControl;
class TFilterBox;
class TLookupBox;
class TQuery;
class TTableEditor;

// The list query's text with the condition added (as WHERE, or ANDed with
// the query's own WHERE, before its ORDER BY), and the text that counts
// all its rows; none for a query that a condition cannot be added to (a
// GROUP BY, HAVING, UNION, INTERSECT, EXCEPT or WINDOW of its own).
struct TFilteredList {
  std::string filtered;
  std::string count;
};
std::optional<TFilteredList> FilteredListSql(const std::string& sql, const std::string& condition);

class RowFinders {
 public:
  RowFinders();
  ~RowFinders();
  RowFinders(const RowFinders&) = delete;
  RowFinders& operator=(const RowFinders&) = delete;

  // Binds the form's lookup boxes and filter box; `columns` are the
  // column boxes with the names of their columns (for messages), and
  // listedColumn the stored name of the column that the list shows.
  // Raises EDesignError for a box that its design leaves unusable.
  void Attach(TTableEditor& form, TQuery& list, const std::vector<std::pair<TControl*, std::string>>& columns,
              const std::string& listedColumn);
  // After the list query has listed `rows` rows: the filter's count.
  void Listed(int rows);
  // False, after saying so in a box and moving to the key box, when a key
  // box holds a key that its table does not hold.
  bool KeysKnown();
  // A filter typed while the boxes held a change goes into the list
  // query's text now; the caller reads the list again.
  void ApplyPendingFilter();
  // The filter takes no text in new-row mode.
  void EnableForMode(bool newRow);
  // The editor that F2 in a lookup box last opened on the key's row (an
  // editor of the referenced table, generated from its schema), while it
  // is open; nullptr otherwise.
  TTableEditor* OpenedEditor() const;

 private:
  struct Lookup;
  struct Filter;
  std::vector<std::unique_ptr<Lookup>> lookups_;
  std::unique_ptr<Filter> filter_;
};
