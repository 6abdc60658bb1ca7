#pragma once
// The design of a record editor for one table (TTableEditor), written from
// the table's schema: what vornikp --new-form writes.
//
// One label and one edit box per column, in table order, in one column
// beside the list, the buttons below. A box's text is the column's
// description: the type letter quotes the column's values as it takes them
// (I and N bare for numbers, S for text, D for dates and times, B for
// booleans), "P" marks each key column, "MaxPlusOne" a single integer key
// that cannot be NULL (NOT NULL, or SQLite's row id); a key that can is
// left to the user, and a note says so.
// The list shows the first text column, ordered by it (the first key
// column when there is no text column). Names that a bare word would not
// name are quoted by the driver.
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
//   TEditorLayout layout = LayOutEditor(plan);                 the places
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
TGeneratedDesign GenerateEditorDesign(const std::string& alias, const std::string& table);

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
  std::vector<std::string> notes;  // what the user should know, in column order
  std::vector<TEditorLookup> lookups;  // in column order (PlanLookups, EditorFinders.h)
};

// Which columns boxes carry and how they describe them, and the notes on
// what is left out or capped. Raises Exception when the table's name
// cannot be carried or no column can.
TEditorPlan PlanEditorColumns(const TTableSchema& schema, const TNameWriter& writeName);

// The column that the list shows and is ordered by, an index into
// `columns` (which is not empty): the first text column, else the first
// key column, else the first.
std::size_t ChooseListedColumn(const std::vector<TEditorColumn>& columns);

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
// the right.
TEditorLayout LayOutEditor(const TEditorPlan& plan);

// The design text of the plan, through the design writer.
std::string WriteEditorDesign(const std::string& alias, const TEditorPlan& plan, std::size_t listed,
                              const TEditorLayout& layout);
