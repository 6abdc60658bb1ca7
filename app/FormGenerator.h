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

#include <string>
#include <vector>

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
