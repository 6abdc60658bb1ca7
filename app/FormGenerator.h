#pragma once
// The design of a record editor for one table (TTableEditor), written from
// the table's schema: what vornikp --new-form writes.
//
// One label and one edit box per column, in table order, in one column
// beside the list, the buttons below. A box's text is the column's
// description: the type letter quotes the column's values as it takes them
// (I and N bare for numbers, S for text, D for dates and times, B for
// booleans), "P" marks each key column, "MaxPlusOne" a single integer key
// that is NOT NULL and that the database neither numbers nor has a default
// for; a key that can be NULL is left to the user, and a note says so.
// The list shows the column that ChooseListedColumn picks (or the one
// named with --list), ordered by it and then by the key. Names that a bare
// word would not name are quoted by the driver.
//
// A key that the database numbers (an identity, a serial, SQLite's row
// id) has no "MaxPlusOne": the editor leaves it out of the INSERT and
// reads the new key back; so does it with every column whose box is left
// at NULL and that has a default. Views: one that takes no changes gets an
// editor that shows its rows only; one that does, what it takes (Update
// and Delete need a primary key, which a view has not). A table whose
// columns are all key gets no Update.
//
// Columns that a box cannot carry are left out and said so: binary data, a
// column that the database computes, a name with a space, a dot or a
// control character in it (the column texts split at spaces and at the
// first dot), a name too long for a column text. A table without a primary
// key gets no Update and no Delete.
//
// GenerateEditorDesign runs four steps, each of which can be had alone:
//
//   TTableSchema schema = FindEditorTable(db, alias, table);   the schema
//   TEditorPlan plan = PlanEditorColumns(schema, writeName);   the boxes, the notes
//   std::size_t listed = ChooseListedColumn(plan.columns);     the list's column
//   TEditorLayout layout = LayOutEditor(plan, listed);         the places
//   std::string text = WriteEditorDesign(alias, plan, listed, layout);

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/TableSchema.h"

class TDatabase;

struct TGeneratedDesign {
  std::string text;                // the design
  std::vector<std::string> notes;  // what the user should know about it, one a line
};

// Reads the schema of `table` through a connection of its own to `alias`
// and writes the design. The table is looked for as the database matches
// a bare name, then by its exact name. Raises Exception with a message that
// names the alias or the table when the alias cannot be reached, the table
// does not exist, its name cannot be carried, or none of its columns can.
// With `listed`, the list shows that column (as SQL writes it or as it
// is stored); it must be one that a box carries.
TGeneratedDesign GenerateEditorDesign(const std::string& alias, const std::string& table,
                                      const std::string& listed = "");

// ---- the steps ----

// The schema of `table` through the open database: as the database matches
// a bare name, then by its exact name. Raises EDatabaseError naming the
// alias when there is no such table.
TTableSchema FindEditorTable(TDatabase& db, const std::string& alias, const std::string& table);

// How SQL writes a stored name (TDatabase::WriteIdentifier).
using TNameWriter = std::function<std::string(const std::string& name)>;

// One column that a box carries.
struct TEditorColumn {
  TColumnSchema schema;
  std::string sqlName;        // the column as SQL writes it
  std::string text;           // the box's column text: "1 TABLE.COLUMN S P MaxPlusOne"
  std::string caption;        // its label: "NAME:"
  bool generatedKey = false;  // a new row gets the column's maximum plus one
};

// A column whose foreign key names one row of another table: its box
// gets a lookup box beside it (EditorFinders.h).
struct TEditorLookup {
  std::size_t column = 0;  // into TEditorPlan::columns
  std::string table;       // the referenced table, as stored
  std::string key;         // its key column, as stored
  std::string display;     // the column that names its rows, as stored
};

struct TEditorPlan {
  std::string table;      // the table's stored name
  std::string tableText;  // as SQL writes it
  std::vector<TEditorColumn> columns;  // those that boxes carry, in table order
  bool keyed = false;  // the whole primary key is carried: Update and Delete are offered
  // What the table (or view) takes: New and Add, Update, Delete. An
  // editor that takes none shows the rows only.
  bool insertable = true;
  bool updatable = true;
  bool deletable = true;
  std::vector<std::string> notes;  // what the user should know, in column order
  std::vector<TEditorLookup> lookups;  // in column order (PlanLookups, EditorFinders.h)
};

// Which columns boxes carry and how they describe them, and the notes on
// what is left out or capped. Raises Exception when the table's name
// cannot be carried or no column can.
TEditorPlan PlanEditorColumns(const TTableSchema& schema, const TNameWriter& writeName);

// How nearly all different the values of a column are, asked of the
// database on a sample of rows: the share of distinct values among them
// (0 to 1), or a negative number when it cannot tell (no rows).
using TDistinctShare = std::function<double(const TColumnSchema& column)>;
// The share at which a column's values count as nearly all different.
constexpr double kNearlyAllDifferent = 0.9;

// The column that the list shows and is ordered by (then by the key), an
// index into `columns` (which is not empty): a NOT NULL text column with a
// unique index of its own; else the first text column whose values are
// nearly all different (without `share`, or where it cannot tell, the
// first text column); else the first text column; never a uuid or a key
// column while there is another; else the key column whose values differ
// most on the sample (the first on a tie), else the first.
std::size_t ChooseListedColumn(const std::vector<TEditorColumn>& columns, const TDistinctShare& share = {});
// The same rule over a table's columns, an index into schema.Columns:
// for a list of any table's rows (a look-up of a referenced table).
std::size_t ChooseListedColumn(const TTableSchema& schema, const TDistinctShare& share = {});
// The share of distinct values of a column among the first rows of the
// table (at most 1000), read through the open database.
double SampleDistinctShare(TDatabase& db, const std::string& tableText, const std::string& columnText);

// A place in design pixels.
struct TDesignRect {
  int left = 0, top = 0, width = 0, height = 0;
};

struct TEditorLayout {
  TDesignRect form;
  TDesignRect list;
  std::vector<TDesignRect> labels;  // one for each column of the plan
  std::vector<TDesignRect> boxes;
  TDesignRect newButton, deleteButton, updateButton;  // deleteButton: for a keyed plan only
  TDesignRect filter;                // the filter box, above the list
  std::vector<TDesignRect> lookups;  // one for each of the plan's lookups
};

// The places of the form and its controls: the list at the left, a label
// and a box for each column in rows beside it, the buttons below both at
// the right. The list is as wide as the text of the `listed` column takes
// (from 180 to 360 pixels; 180 without one).
TEditorLayout LayOutEditor(const TEditorPlan& plan, std::size_t listed = static_cast<std::size_t>(-1));

// The design text of the plan, through the design writer.
std::string WriteEditorDesign(const std::string& alias, const TEditorPlan& plan, std::size_t listed,
                              const TEditorLayout& layout);
