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
};

// A foreign key: columns of the table whose values name a row of another
// table (or of the same one).
struct TForeignKey {
  std::vector<int> Columns;                    // indices into Columns, in the key's order
  std::string Table;                           // the referenced table, as the database stores it
  std::vector<std::string> ReferencedColumns;  // as stored, in the same order
};

struct TTableSchema {
  std::string Name;  // as the database stores it
  TNameRule Rule = TNameRule::IgnoreCase;
  std::vector<TColumnSchema> Columns;  // in table order
  std::vector<int> PrimaryKey;         // indices into Columns, in table order; empty without one
  std::vector<TForeignKey> ForeignKeys;  // in the order the database lists them

  // The column that a name written as SQL writes it names, or nullptr.
  const TColumnSchema* FindColumn(const std::string& written) const;
};

// True when `written` is a name in double quotes.
bool IsQuotedIdentifier(const std::string& written);
// The name without its quotes, a doubled quote inside as one; a bare name
// as it is.
std::string IdentifierText(const std::string& written);
// The name that the database looks for when SQL writes `written`.
std::string StoredIdentifier(const std::string& written, TNameRule rule);
// True when `written` names the stored name `stored` under the rule.
bool IdentifierMatches(const std::string& written, const std::string& stored, TNameRule rule);
