#pragma once
// The schema of a table as its database describes it: the columns in table
// order, each with its kind, the width of a text column where the schema
// tells it, whether it takes NULL and whether the database fills it in
// itself, and the primary key. TDatabase::TableSchema reads it.
//
// Names: SQL writes a name bare or in double quotes ("Order", with "" for a
// quote inside). A bare name matches as the database matches unquoted names
// (SQLite ignores ASCII case, PostgreSQL folds it to lower case); a quoted
// one matches exactly on PostgreSQL and ignoring ASCII case on SQLite.
//
//   TTableSchema t = database.TableSchema("Table1");
//   const TColumnSchema* code = t.FindColumn("CODE");  // Kind Text, Width 20

#include <string>
#include <vector>

enum class TColumnKind { Integer, Decimal, Text, DateTime, Boolean, Binary, Other };

// The kind in words, for messages: "integer", "decimal", "text",
// "date/time", "boolean", "binary", "other".
const char* ColumnKindName(TColumnKind kind);

// True for the kinds whose values SQL writes as bare numbers.
inline bool IsNumberKind(TColumnKind kind) {
  return kind == TColumnKind::Integer || kind == TColumnKind::Decimal;
}

// How an engine matches names.
enum class TNameRule {
  IgnoreCase,   // SQLite: bare and quoted names alike ignore ASCII case
  FoldToLower,  // PostgreSQL: a bare name is folded to lower case, a quoted one is exact
};

struct TColumnSchema {
  std::string Name;      // as the database stores it
  std::string TypeName;  // the type as the database names it ("VARCHAR(20)", "integer")
  TColumnKind Kind = TColumnKind::Other;
  int Width = -1;        // the characters that a text column holds; -1 when the schema does not say
  bool NotNull = false;
  bool HasDefault = false;  // the database has a value for it when an INSERT gives none
  bool Generated = false;   // the database makes its value itself (a row id, an identity, a serial)
  // The database refuses a value for it from the program: a computed
  // column, or an identity that is always generated.
  bool ReadOnly = false;
  bool Key = false;  // part of the primary key
  // What the database stores when an INSERT gives no value, as it writes
  // the expression ("now()", "'draft'::text"); "" without a default.
  std::string Default;
  // The decimals that a decimal column keeps (NUMERIC(10,2): 2); -1 when
  // the type does not fix them.
  int Scale = -1;
  // The characters that the type's text form takes at most, where the type
  // bounds it and the column is not a plain text column (an enum's longest
  // label, a uuid's 36, a domain its base type's); -1 otherwise.
  int TextWidth = -1;
  bool Unique = false;  // a unique index of its own (the column alone, no condition)
  bool Uuid = false;    // holds uuids
  // A trigger that runs before an INSERT (or instead of it) may fill the
  // column, so an empty value is the database's to judge.
  bool TriggerFilled = false;
  // The database refuses a value that is not of the column's type (SQLite
  // stores any text in any column of a table that is not STRICT).
  bool TypeChecked = true;
};

// What kind of relation a schema describes.
enum class TRelationKind { Table, PartitionedTable, View };

// A foreign key: columns of the table whose values name a row of another
// table (or of the same one).
struct TForeignKey {
  std::vector<int> Columns;                    // indices into Columns, in the key's order
  std::string Table;                           // the referenced table, as the database stores it
  std::vector<std::string> ReferencedColumns;  // as stored, in the same order
};

struct TTableSchema {
  std::string Name;  // as the database stores it
  // The schema (PostgreSQL) or database (SQLite: main, temp, an attached
  // one) that a qualified name gave ("public" of public.film), as stored;
  // "" for a bare name. ReachedByName: the bare name finds this same
  // table (its schema is the first that the database looks in for it).
  std::string Schema;
  bool ReachedByName = true;
  TNameRule Rule = TNameRule::IgnoreCase;
  std::vector<TColumnSchema> Columns;  // in table order
  std::vector<int> PrimaryKey;         // indices into Columns, in table order; empty without one
  TRelationKind Kind = TRelationKind::Table;
  // What the database lets a program do to its rows: a table takes all
  // three; a view what its definition or its INSTEAD OF triggers allow.
  bool Insertable = true;
  bool Updatable = true;
  bool Deletable = true;

  std::vector<TForeignKey> ForeignKeys;  // in the order the database lists them

  // The column that a name written as SQL writes it names, or nullptr.
  const TColumnSchema* FindColumn(const std::string& written) const;
};

// The qualifier and the name of "schema.table" as SQL writes it (a dot
// outside double quotes): false, and both untouched, for a name without.
bool SplitQualifiedName(const std::string& written, std::string& qualifier, std::string& name);
// True when `written` is a name in double quotes.
bool IsQuotedIdentifier(const std::string& written);
// The name without its quotes, a doubled quote inside as one; a bare name
// as it is.
std::string IdentifierText(const std::string& written);
// The name that the database looks for when SQL writes `written`.
std::string StoredIdentifier(const std::string& written, TNameRule rule);
// True when `written` names the stored name `stored` under the rule.
bool IdentifierMatches(const std::string& written, const std::string& stored, TNameRule rule);
