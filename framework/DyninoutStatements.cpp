// TDynSQLClass: statements. Quoting values, extending clause lists,
// collecting the descriptors of one INSERT, UPDATE or DELETE, and running
// the finished statement with its fallback insert.
//
// Every list and statement text here is a std::string that grows as far as
// it must: a statement is either run whole or not at all, never cut.

#include <string>

#include "framework/Dyninout.h"

namespace {

const char* const kGeneratedKeyOption = "MaxPlusOne";

// Joins part to list: an empty list becomes the part, any other list gets
// the separator and then the part.
void Join(std::string& list, const std::string& part, const char* separator) {
  if (!list.empty()) list += separator;
  list += part;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and one or more decimal digits; with allowPoint, one
// decimal point may stand among the digits.
bool IsNumberLiteral(const std::string& s, bool allowPoint) {
  std::size_t i = 0;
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
  return digit;
}

std::string GeneratedKeyValue(const std::string& column) { return "Max(" + column + ") + 1"; }

// The statement kind of an Add/Update caption: only "&Add" exactly inserts.
std::string KindOfCaption(const String255& caption) {
  return caption == "&Add" ? "Insert" : "Update";
}

void EmptyFallback(TDynSQLClass& form) {
  form.ParamCount = 0;
  form.InsertColumns.clear();
  form.InsertValues.clear();
  form.FallbackSQL.clear();
}

// Empties the fallback state when it goes out of scope, however the scope
// is left, so that no fallback outlives the statement it was built for.
class FallbackReset {
 public:
  explicit FallbackReset(TDynSQLClass& form) : form_(form) {}
  ~FallbackReset() { EmptyFallback(form_); }
  FallbackReset(const FallbackReset&) = delete;
  FallbackReset& operator=(const FallbackReset&) = delete;

 private:
  TDynSQLClass& form_;
};

// Sets the wait cursor and puts the normal one back when it goes out of
// scope, after any box shown meanwhile has been closed.
class WaitCursor {
 public:
  WaitCursor() { Screen->SetCursor(crHourGlass); }
  ~WaitCursor() { Screen->SetCursor(crDefault); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

void ShowError(const std::string& text) { MessageDlg(text, mtError, {mbOK}, 0); }

// Replaces the query's text with the statement, as one line.
void SetStatement(TQuery& query, const std::string& statement) {
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(statement);
}

}  // namespace

// ---------------------------------------------------------------------------
// Running a statement

std::int16_t TDynSQLClass::ExecSQLText(const std::string& Statement, std::int16_t QueryIndex) {
  FallbackReset reset(*this);
  std::int16_t result = 1;

  // Components() raises the list error for an index beyond the list; it
  // passes out with the fallback state emptied and the cursor untouched.
  if (QueryIndex < 0 || Statement.empty() || !Is<TQuery>(Components(QueryIndex))) return result;
  auto& query = *dynamic_cast<TQuery*>(Components(QueryIndex));

  // Declared after the fallback guard, so the cursor is restored first and
  // the fallback state emptied last, on every way out.
  WaitCursor wait;
  std::string errorText;
  bool failed = false;
  try {
    SetStatement(query, Statement);
    query.ExecSQL();
  } catch (const EDatabaseError& first) {
    failed = true;
    errorText = first.Message();
  }

  if (failed && ParamCount > 0) {
    // The first error is not shown: the fallback insert stands in for it,
    // with every generated key bound to 1.
    failed = false;
    try {
      SetStatement(query, FallbackSQL);
      query.Prepare();
      for (std::int16_t i = 0; i < ParamCount; ++i) query.Params(i).SetAsInteger(1);
      query.ExecSQL();
    } catch (const EDatabaseError& second) {
      failed = true;
      errorText = second.Message();
    }
  }

  if (failed) {
    // The wait cursor stays on while the box is shown.
    ShowError(errorText);
    result = 0;
  }
  return result;
}

void TDynSQLClass::WMDynSQLMessage(TMessage& Message) {
  // A zero lParam carries no text at all (unlike a pointer to an empty
  // text, which shows an empty box): there is nothing to show, and a null
  // pointer is never read.
  if (Message.LParam == 0) return;
  const std::string text = StrPas(reinterpret_cast<const char*>(Message.LParam));
  MessageDlg(text, mtInformation, {mbOK}, 0);
}

// ---------------------------------------------------------------------------
// Values and clause lists

std::string TDynSQLClass::QuoteValue(const String255& Value, const ShortString<10>& DataType) const {
  const std::string& value = Value.str();
  if (value.empty()) return "NULL";
  if ((DataType == "I" && IsNumberLiteral(value, false)) ||
      (DataType == "N" && IsNumberLiteral(value, true)))
    return value;

  // Everything else is a quoted text: every apostrophe doubled, all other
  // characters (line breaks, backslashes, any script) copied as they are.
  std::string quoted = "'";
  std::size_t from = 0;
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

void TDynSQLClass::AppendClause(const std::string& Column, const std::string& Value,
                                std::string& ColumnList, std::string& ValueList,
                                const std::string& Kind, const std::string& KeyFlag) {
  const bool key = KeyFlag == "P";

  if (Kind == "Insert") {
    Join(InsertColumns, Column, ",");
    if (Value == GeneratedKeyValue(Column)) {
      // The first parameter is numbered by the count before it, every later
      // one by the count after it; the names only need to differ, since
      // the parameters are bound by position.
      const bool first = InsertValues.empty();
      const std::int16_t before = ParamCount;
      ++ParamCount;
      Join(InsertValues, ":Data" + IntToStr(first ? before : ParamCount), ",");
    } else {
      Join(InsertValues, Value, ",");
    }
    Join(ColumnList, Column, ",");
    Join(ValueList, Value, ",");
  } else if (Kind == "Update") {
    if (key)
      Join(ValueList, Column + " = " + Value, " and ");
    else
      Join(ColumnList, Column + " = " + Value, ",");
  } else if (Kind == "Delete") {
    if (key) Join(ValueList, Column + " = " + Value, " and ");
  }
}

// ---------------------------------------------------------------------------
// Collecting the descriptors

void TDynSQLClass::CollectParmAddUpdate(std::string& TargetTable, std::string& ColumnList,
                                        std::string& ValueList, const String255& Caption,
                                        std::int16_t& QueryIndex, std::int16_t& GenerateKey) {
  const std::string kind = KindOfCaption(Caption);
  for (TParmDescriptor* d = GetParmFirst(); d; d = d->Next) {
    if (d->ControlClass == "TQuery") {
      if (CompareText(d->DataType.str(), kind) == 0) QueryIndex = d->ComponentIndex;
      continue;
    }
    const String255 columnText = d->ColumnName;
    TargetTable = SplitBefore(columnText, ".").str();
    const std::string column = SplitAfter(columnText, ".").str();
    std::string value;
    if (kind == "Insert" && CompareText(d->KeyGen.str(), kGeneratedKeyOption) == 0) {
      GenerateKey = 1;
      value = GeneratedKeyValue(column);
    } else {
      value = QuoteValue(GetControlText(d->ComponentIndex), d->DataType);
    }
    AppendClause(column, value, ColumnList, ValueList, kind, d->KeyFlag.str());
  }
}

void TDynSQLClass::CollectDynAddUpdate(std::string& TargetTable, std::string& ColumnList,
                                       std::string& ValueList, const String255& Caption,
                                       std::int16_t& QueryIndex, std::int16_t& GenerateKey) {
  const std::string kind = KindOfCaption(Caption);
  FetchDynDescriptors(kind);
  TargetTable.clear();
  for (TDynDescriptor* d = GetDynFirst(); d; d = d->Next) {
    if (d->ControlClass == "TQuery") {
      if (CompareText(d->Option.str(), kind) == 0) QueryIndex = d->ComponentIndex;
      continue;
    }
    if (!d->TableName.empty()) TargetTable = d->TableName.str();
    const std::string& column = d->ColumnName.str();
    std::string value;
    if (kind == "Insert" && CompareText(d->Option.str(), kGeneratedKeyOption) == 0) {
      GenerateKey = 1;
      value = GeneratedKeyValue(column);
    } else {
      value = QuoteValue(d->Value, ShortString<10>(d->DataType));
    }
    AppendClause(column, value, ColumnList, ValueList, kind, d->KeyFlag.str());
  }
}

void TDynSQLClass::CollectParmDelete(std::string& TargetTable, std::string& WhereList,
                                     std::int16_t& QueryIndex) {
  std::string scratch;
  for (TParmDescriptor* d = GetParmFirst(); d; d = d->Next) {
    if (d->ControlClass == "TQuery") {
      if (CompareText(d->DataType.str(), "Delete") == 0) QueryIndex = d->ComponentIndex;
      continue;
    }
    const String255 columnText = d->ColumnName;
    TargetTable = SplitBefore(columnText, ".").str();
    const std::string column = SplitAfter(columnText, ".").str();
    AppendClause(column, QuoteValue(GetControlText(d->ComponentIndex), d->DataType), scratch,
                 WhereList, "Delete", d->KeyFlag.str());
  }
}

void TDynSQLClass::CollectDynDelete(std::string& TargetTable, std::string& WhereList,
                                    std::int16_t& QueryIndex) {
  FetchDynDescriptors("Delete");
  TargetTable.clear();
  std::string scratch;
  for (TDynDescriptor* d = GetDynFirst(); d; d = d->Next) {
    if (d->ControlClass == "TQuery") {
      if (CompareText(d->Option.str(), "Delete") == 0) QueryIndex = d->ComponentIndex;
      continue;
    }
    if (!d->TableName.empty()) TargetTable = d->TableName.str();
    AppendClause(d->ColumnName.str(), QuoteValue(d->Value, ShortString<10>(d->DataType)),
                 scratch, WhereList, "Delete", d->KeyFlag.str());
  }
}

// ---------------------------------------------------------------------------
// The three statements

std::string TDynSQLClass::AssembleAddUpdate(const String255& Caption, std::int16_t& QueryIndex) {
  std::string targetTable;
  std::string columnList;
  std::string valueList;
  std::int16_t generateKey = 0;
  QueryIndex = -1;

  if (BuildMode == "ParmBuild")
    CollectParmAddUpdate(targetTable, columnList, valueList, Caption, QueryIndex, generateKey);
  else if (BuildMode == "DynBuild")
    CollectDynAddUpdate(targetTable, columnList, valueList, Caption, QueryIndex, generateKey);

  if (KindOfCaption(Caption) == "Update")
    return "UPDATE " + targetTable + " SET " + columnList + " WHERE " + valueList;
  if (generateKey != 1)
    return "INSERT INTO " + targetTable + "(" + columnList + ") VALUES (" + valueList + ")";
  FallbackSQL = "INSERT INTO " + targetTable + " (" + InsertColumns + ")" + " values (" +
                InsertValues + ")";
  return "INSERT INTO " + targetTable + "(" + columnList + ") select " + valueList + " from " +
         targetTable;
}

std::string TDynSQLClass::AssembleDelete(std::int16_t& QueryIndex) {
  std::string targetTable;
  std::string whereList;
  QueryIndex = -1;

  if (BuildMode == "ParmBuild")
    CollectParmDelete(targetTable, whereList, QueryIndex);
  else if (BuildMode == "DynBuild")
    CollectDynDelete(targetTable, whereList, QueryIndex);

  return "DELETE FROM " + targetTable + " WHERE " + whereList;
}

namespace {

// True when QueryIndex names a query component. An index beyond the
// component list raises the list error, as running the statement would.
bool NamesQuery(const TDynSQLClass& form, std::int16_t queryIndex) {
  return queryIndex >= 0 && Is<TQuery>(form.Components(queryIndex));
}

// After an UPDATE or DELETE that ran: a statement that the database took
// but that changed no row did not do what the user asked for.
bool ChangedRows(const TDynSQLClass& form, std::int16_t queryIndex) {
  if (dynamic_cast<TQuery*>(form.Components(queryIndex))->RowsAffected() != 0) return true;
  ShowError("No row matches the key; nothing was changed.");
  return false;
}

}  // namespace

bool TDynSQLClass::ExecAddUpdate(TObject* /*Sender*/, const String255& Caption) {
  // An assembly starts from an empty fallback state, and leaves none behind
  // however it ends: the statement's run empties it, and so does the guard
  // when an exception or a refusal ends the call before that.
  EmptyFallback(*this);
  FallbackReset reset(*this);

  const std::string kind = KindOfCaption(Caption);
  std::int16_t queryIndex = -1;
  const std::string statement = AssembleAddUpdate(Caption, queryIndex);

  // Running nothing is no success: the user's values stay where they are.
  if (!NamesQuery(*this, queryIndex)) {
    ShowError("No query runs " + kind + " statements");
    return false;
  }
  if (ExecSQLText(statement, queryIndex) != 1) return false;
  if (kind == "Update") return ChangedRows(*this, queryIndex);
  ClearControls("Clear");
  return true;
}

bool TDynSQLClass::ExecDelete(TObject* /*Sender*/) {
  EmptyFallback(*this);
  FallbackReset reset(*this);

  std::int16_t queryIndex = -1;
  const std::string statement = AssembleDelete(queryIndex);

  if (!NamesQuery(*this, queryIndex)) {
    ShowError("No query runs Delete statements");
    return false;
  }
  if (ExecSQLText(statement, queryIndex) != 1) return false;
  if (!ChangedRows(*this, queryIndex)) return false;
  ClearControls("Clear");
  return true;
}
