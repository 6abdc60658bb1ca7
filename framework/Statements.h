#pragma once
// Statement texts from plain column records: the SQL form of a value, the
// clause lists of a statement, and the INSERT (with its fallback insert),
// UPDATE and DELETE of one table. Nothing here knows a form, a control or a
// database: the form collects the records from its descriptors and runs
// what is built.
//
//   TColumnValue code{"TABLE1", "CODE", "A1", "S"};
//   TColumnValue key{"TABLE1", "SEQNUM", "7", "I", /*Key=*/true};
//   BuildStatement(TStatementKind::Update, "TABLE1", {key, code}).Statement
//     == "UPDATE TABLE1 SET CODE = 'A1' WHERE SEQNUM = 7"
//
// Every text grows as far as it must: a statement is built whole, never cut.

#include <cstdint>
#include <string>
#include <vector>

enum class TStatementKind { Insert, Update, Delete };

// The word that names a kind in descriptors, callbacks and messages:
// "Insert", "Update" or "Delete".
const char* StatementKindWord(TStatementKind kind);

// One column of a statement, with its current value.
struct TColumnValue {
  std::string Table;     // the column's own table as its descriptor names it; may be empty
  std::string Column;    // the column name, without the table
  std::string Value;     // the current value as typed, not yet quoted
  std::string DataType;  // "I" and "N" are numbers (case counts); anything else is text
  bool Key = false;      // a key column (key flag exactly "P"): it goes to the WHERE list
  // An INSERT generates the column as Max(column) + 1 and ignores Value;
  // UPDATE and DELETE take its value like any other.
  bool Generated = false;
  // The control that holds the value, for callers that need to point at it;
  // nothing here reads it.
  std::int16_t ComponentIndex = -1;
  // Left out of the statement's lists: an INSERT leaves the column to the
  // database (its default, its numbering), an UPDATE leaves it as stored.
  bool Omitted = false;
  // An empty Value is the empty text '' rather than NULL.
  bool EmptyText = false;

  friend bool operator==(const TColumnValue&, const TColumnValue&) = default;
};

// The lists of one statement under construction, and those of the fallback
// insert that stands in for an INSERT with a generated key.
struct TClauseLists {
  std::string ColumnList;     // INSERT: the column names; UPDATE: the SET assignments
  std::string ValueList;      // INSERT: the values; UPDATE and DELETE: the WHERE conditions
  std::string InsertColumns;  // INSERT: the fallback's column names
  std::string InsertValues;   // INSERT: its values, a generated key as a ":Data" parameter
  int ParamCount = 0;         // the parameters in InsertValues
};

struct TBuiltStatement {
  std::string Statement;
  // For an INSERT with a generated key, the parameterised insert to run when
  // the statement fails, with each of Lists.ParamCount parameters bound to
  // 1; empty otherwise.
  std::string FallbackSQL;
  TClauseLists Lists;  // what the statement and its fallback were joined from
  // The key columns that an INSERT numbers as the largest plus one, as the
  // statement writes them; a unique violation on one of them is retried.
  // Empty: every unique violation of a statement with a fallback is.
  std::vector<std::string> GeneratedKeys;
};

// An optional sign and one or more decimal digits; with allowPoint, one
// decimal point may stand among the digits. These are the number literals
// that QuoteSqlValue writes bare.
bool IsSqlNumberLiteral(const std::string& s, bool allowPoint);

// The SQL form of a value: NULL when it is empty; as it is when the type is
// "I" and it is an integer literal, or the type is "N" and it is a decimal
// literal; otherwise quoted, every apostrophe doubled.
std::string QuoteSqlValue(const std::string& value, const std::string& dataType);

// Adds one column with its SQL value to the lists. An INSERT extends its
// column and value lists and the fallback's; a value that is the column's
// own generated-key expression, exactly "Max(" + column + ") + 1", becomes
// a parameter there. An UPDATE sets an ordinary column and puts a key into
// the WHERE list; a DELETE only puts a key there.
void AppendSqlClause(TClauseLists& lists, TStatementKind kind, const std::string& column,
                     const std::string& value, bool key);

// The lists of a statement of one kind over the columns, taken in order:
// each column's SQL value (an INSERT's generated key as its Max(column) + 1
// expression, an empty EmptyText value as '') added by AppendSqlClause;
// an Omitted column is passed by.
TClauseLists BuildClauseLists(TStatementKind kind, const std::vector<TColumnValue>& columns);

// True when the statement is an INSERT and one of the columns is generated.
bool GeneratesKey(TStatementKind kind, const std::vector<TColumnValue>& columns);

// The statement of one kind over the table, joined from its lists. An
// INSERT with a generated key becomes an INSERT ... select over the table,
// which computes the key inside the database, with its fallback insert
// joined from the lists' fallback part.
TBuiltStatement JoinStatement(TStatementKind kind, const std::string& table, TClauseLists lists,
                              bool generatedKey);

// The statement of one kind over the table, its columns taken in order:
// JoinStatement over BuildClauseLists.
TBuiltStatement BuildStatement(TStatementKind kind, const std::string& table,
                               const std::vector<TColumnValue>& columns);
