// Statement texts from column records: quoting, clause lists and the three
// statements.

#include "framework/Statements.h"

#include <utility>

namespace {

// Joins part to list: an empty list becomes the part, any other list gets
// the separator and then the part.
void Join(std::string& list, const std::string& part, const char* separator) {
  if (!list.empty()) list += separator;
  list += part;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// BuildClauseLists writes this text and AppendSqlClause recognises a generated key by comparing
// against it, so both must get it from here; for column ID it is "Max(ID) + 1".
std::string GeneratedKeyValue(const std::string& column) { return "Max(" + column + ") + 1"; }

}  // namespace

bool IsSqlNumberLiteral(const std::string& s, bool allowPoint) {
  std::size_t i = 0;
  // A sign counts only in first place, and one on its own is refused at the end because no digit
  // followed it.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      digit = true;
    } else if (allowPoint && s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Requiring a digit refuses "", "-" and "."; with allowPoint, "5." and ".5" both pass.
  return digit;
}

const char* StatementKindWord(TStatementKind kind) {
  switch (kind) {
    case TStatementKind::Insert:
      return "Insert";
    case TStatementKind::Update:
      return "Update";
    case TStatementKind::Delete:
      return "Delete";
  }
  return "";
}

std::string QuoteSqlValue(const std::string& value, const std::string& dataType) {
  if (value.empty()) return "NULL";
  // The literal goes out exactly as typed, so "007" of type "I" stays 007, while "1.5" of type "I"
  // fails the test and becomes '1.5'.
  if ((dataType == "I" && IsSqlNumberLiteral(value, false)) ||
      (dataType == "N" && IsSqlNumberLiteral(value, true)))
    return value;

  // Everything else is a quoted text: every apostrophe doubled, all other
  // characters (line breaks, backslashes, any script) copied as they are.
  std::string quoted = "'";
  std::size_t from = 0;
  // Each pass copies the run before an apostrophe, then writes two. For O'Brien, at is 1: "O" and
  // the pair are added, from becomes 2, and the append after the loop adds "Brien".
  for (std::size_t at = value.find('\'', from); at != std::string::npos;
       at = value.find('\'', from)) {
    quoted.append(value, from, at - from);
    quoted += "''";
    from = at + 1;
  }
  quoted.append(value, from, std::string::npos);
  quoted += "'";
  return quoted;
}

void AppendSqlClause(TClauseLists& lists, TStatementKind kind, const std::string& column,
                     const std::string& value, bool key) {
  switch (kind) {
    case TStatementKind::Insert:
      Join(lists.InsertColumns, column, ",");
      // A typed value with the same wording does not match when it comes through QuoteSqlValue,
      // which has put apostrophes around it.
      if (value == GeneratedKeyValue(column)) {
        // The first parameter is numbered by the count before it, every
        // later one by the count after it; the names only need to differ,
        // since the parameters are bound by position.
        const bool first = lists.InsertValues.empty();
        // Two generated columns at the head of the list give :Data0 and :Data2; after an ordinary
        // value they give :Data1 and :Data2. ParamCount ends at 2 either way.
        const int before = lists.ParamCount;
        ++lists.ParamCount;
        Join(lists.InsertValues, ":Data" + std::to_string(first ? before : lists.ParamCount), ",");
      } else {
        Join(lists.InsertValues, value, ",");
      }
      // These lists keep the Max expression itself, for the select form; only InsertValues has the
      // parameter in its place.
      Join(lists.ColumnList, column, ",");
      Join(lists.ValueList, value, ",");
      break;
    case TStatementKind::Update:
      if (key)
        Join(lists.ValueList, column + " = " + value, " and ");
      else
        Join(lists.ColumnList, column + " = " + value, ",");
      break;
    case TStatementKind::Delete:
      if (key) Join(lists.ValueList, column + " = " + value, " and ");
      break;
  }
}

TClauseLists BuildClauseLists(TStatementKind kind, const std::vector<TColumnValue>& columns) {
  TClauseLists lists;
  for (const TColumnValue& c : columns) {
    // Omitted is tested first, so it also overrides Generated.
    if (c.Omitted) continue;
    const bool generated = kind == TStatementKind::Insert && c.Generated;
    const std::string value = generated                        ? GeneratedKeyValue(c.Column)
                              : c.EmptyText && c.Value.empty() ? std::string("''")
                                                               : QuoteSqlValue(c.Value, c.DataType);
    AppendSqlClause(lists, kind, c.Column, value, c.Key);
  }
  return lists;
}

bool GeneratesKey(TStatementKind kind, const std::vector<TColumnValue>& columns) {
  if (kind != TStatementKind::Insert) return false;
  // The Omitted test mirrors the skip in BuildClauseLists: an omitted generated column puts no Max
  // expression in the lists, so it must not select the select form.
  for (const TColumnValue& c : columns)
    if (c.Generated && !c.Omitted) return true;
  return false;
}

TBuiltStatement JoinStatement(TStatementKind kind, const std::string& table, TClauseLists lists,
                              bool generatedKey) {
  TBuiltStatement built;
  // The lists are moved before the texts are joined, so everything below reads them through l; the
  // parameter no longer holds them.
  built.Lists = std::move(lists);
  const TClauseLists& l = built.Lists;
  switch (kind) {
    case TStatementKind::Insert:
      if (!generatedKey) {
        built.Statement =
            "INSERT INTO " + table + "(" + l.ColumnList + ") VALUES (" + l.ValueList + ")";
        break;
      }
      // Max without a GROUP BY makes the select yield one row, however many the table holds. For T
      // with a generated ID and NAME 'A' this is "INSERT INTO T(ID,NAME) select Max(ID) + 1,'A'
      // from T". On an empty table Max is NULL, and so is the computed key.
      built.Statement = "INSERT INTO " + table + "(" + l.ColumnList + ") select " + l.ValueList +
                        " from " + table;
      // For the same columns the fallback is "INSERT INTO T (ID,NAME) values (:Data0,'A')"; it
      // does not read the table.
      built.FallbackSQL = "INSERT INTO " + table + " (" + l.InsertColumns + ")" + " values (" +
                          l.InsertValues + ")";
      break;
    case TStatementKind::Update:
      built.Statement = "UPDATE " + table + " SET " + l.ColumnList + " WHERE " + l.ValueList;
      break;
    case TStatementKind::Delete:
      built.Statement = "DELETE FROM " + table + " WHERE " + l.ValueList;
      break;
  }
  return built;
}

TBuiltStatement BuildStatement(TStatementKind kind, const std::string& table,
                               const std::vector<TColumnValue>& columns) {
  // Both helpers get the same kind and columns, which keeps the generated-key flag in step with
  // the lists; a direct caller of JoinStatement has to ensure that itself.
  return JoinStatement(kind, table, BuildClauseLists(kind, columns), GeneratesKey(kind, columns));
}
