// TDynSQLClass: statements. Collecting the columns of one INSERT, UPDATE
// or DELETE from the descriptors, and running the statement that
// Statements.h builds from them, with its fallback insert.
//
// Every list and statement text here is a std::string that grows as far as
// it must: a statement is either run whole or not at all, never cut.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "framework/Dyninout.h"
#include "platform/Translate.h"

namespace {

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

// A pause between tries of a taken key: random, so that programs that
// collided on a key do not collide again in step, and growing with each
// round (from 1-5 ms up to 1-50 ms), so that many programs at once spread
// out; bounded, so that the last try comes within two seconds.
constexpr int kKeyPauseMaxMs = 50;

void PauseBeforeRetry(int round) {
  static std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<int> ms(1, std::min(kKeyPauseMaxMs, 5 * round));
  std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

// A column name as the database's messages write it: without the quotes
// of a quoted identifier.
std::string BareName(std::string name) {
  const auto blank = [](char ch) { return ch == ' ' || ch == '\n' || ch == '\t'; };
  while (!name.empty() && blank(name.front())) name.erase(name.begin());
  while (!name.empty() && blank(name.back())) name.pop_back();
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string bare;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      bare += name[i];
      if (name[i] == '"' && name[i + 1] == '"') ++i;
    }
    return bare;
  }
  return name;
}

// The columns that a unique violation's message names: PostgreSQL's
// detail "Key (a, b)=(...) already exists.", SQLite's "UNIQUE constraint
// failed: t.a, t.b". Empty when the message names none.
std::vector<std::string> ViolatedColumns(const std::string& text) {
  std::string list;
  if (const std::size_t at = text.find("Key ("); at != std::string::npos) {
    const std::size_t end = text.find(")=", at);
    if (end != std::string::npos) list = text.substr(at + 5, end - at - 5);
  } else if (const std::size_t failed = text.find("constraint failed: "); failed != std::string::npos) {
    const std::size_t from = failed + 19;
    std::size_t end = from;
    // The names run to the end of the line, or to the driver's own words.
    while (end < text.size() && text[end] != '\n' && text.compare(end, 7, " Unable") != 0) ++end;
    list = text.substr(from, end - from);
  }
  std::vector<std::string> names;
  for (std::size_t from = 0; !list.empty() && from <= list.size();) {
    std::size_t comma = list.find(", ", from);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(from, comma - from);
    // SQLite names each column after its table ("t.a").
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && name.find('"') == std::string::npos)
      name = name.substr(dot + 1);
    names.push_back(BareName(name));
    from = comma + 2;
  }
  return names;
}

// True when another user's row may have taken the generated key: the
// violation is on a key column that the statement numbers, or the message
// does not say which columns it is on.
bool KeyTaken(const std::string& errorText, const std::vector<std::string>& generatedKeys) {
  if (generatedKeys.empty()) return true;
  const std::vector<std::string> violated = ViolatedColumns(errorText);
  if (violated.empty()) return true;
  for (const std::string& written : generatedKeys) {
    // A column written after its table ("TABLE1.SEQNUM") is named alone:
    // after the last dot outside quotes.
    std::size_t after = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (written[i] == '"') inQuotes = !inQuotes;
      else if (written[i] == '.' && !inQuotes) after = i + 1;
    }
    const std::string key = written.substr(after);
    const std::string bare = BareName(key);
    for (const std::string& v : violated) {
      const bool quoted = !key.empty() && key.front() == '"';
      // An unquoted name is folded by the database; compare it so.
      if (v == bare || (!quoted && std::equal(v.begin(), v.end(), bare.begin(), bare.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        })))
        return true;
    }
  }
  return false;
}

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
  // The fallback state that the caller left in the fields goes with the
  // statement; the fields are empty from here on, however the run ends.
  TBuiltStatement built;
  built.Statement = Statement;
  built.FallbackSQL = std::exchange(FallbackSQL, {});
  built.Lists.InsertColumns = std::exchange(InsertColumns, {});
  built.Lists.InsertValues = std::exchange(InsertValues, {});
  built.Lists.ParamCount = std::exchange(ParamCount, std::int16_t{0});
  return RunBuilt(built, QueryIndex);
}

std::int16_t TDynSQLClass::RunBuilt(const TBuiltStatement& built, std::int16_t queryIndex) {
  std::int16_t result = 1;
  tries_ = 0;

  // Components() raises the list error for an index beyond the list; it
  // passes out with the cursor untouched.
  if (queryIndex < 0 || built.Statement.empty() || !Is<TQuery>(Components(queryIndex))) return result;
  auto& query = *dynamic_cast<TQuery*>(Components(queryIndex));

  WaitCursor wait;
  std::string errorText;
  if (!RunAttempts(built, query, errorText)) {
    // The wait cursor stays on while the box is shown.
    ShowError(errorText);
    StatementFailed(errorText);
    result = 0;
  }
  return result;
}

bool TDynSQLClass::RunAttempts(const TBuiltStatement& built, TQuery& query, std::string& errorText) {
  bool failed = false;
  // A fallback prepared means a generated key. Another user's Add may take
  // the same maximum first: the database then refuses the key as a
  // duplicate, and the same statement runs again after a short pause, a
  // bounded number of times.
  const int paramCount = built.Lists.ParamCount;
  const bool generatedKey = paramCount > 0;
  for (int round = 1;; ++round) {
    failed = false;
    TDbErrorKind kind = TDbErrorKind::Other;
    try {
      ++tries_;
      SetStatement(query, built.Statement);
      query.ExecSQL();
    } catch (const EDatabaseError& first) {
      failed = true;
      errorText = first.Message();
      kind = first.Kind();
    }

    if (failed && generatedKey && kind == TDbErrorKind::NullValue) {
      // The key had no value: the table was empty, so its maximum was NULL.
      // The fallback insert stands in for the statement, with every
      // generated key bound to 1; the first error is not shown.
      failed = false;
      try {
        ++tries_;
        SetStatement(query, built.FallbackSQL);
        query.Prepare();
        for (int i = 0; i < paramCount; ++i) query.Params(i).SetAsInteger(1);
        query.ExecSQL();
      } catch (const EDatabaseError& second) {
        failed = true;
        errorText = second.Message();
        // Another user stored the first row meanwhile: the statement now
        // finds a maximum.
        kind = second.Kind();
      }
    }

    // A unique violation on another column is the user's to mend: trying
    // again would only repeat it.
    if (!failed || !generatedKey || kind != TDbErrorKind::UniqueViolation || round == kKeyTries ||
        !KeyTaken(errorText, built.GeneratedKeys))
      break;
    PauseBeforeRetry(round);
  }
  return !failed;
}

void TDynSQLClass::WMDynSQLMessage(TMessage& Message) {
  // A zero lParam carries no text at all (unlike a pointer to an empty
  // text, which shows an empty box): there is nothing to show, and a null
  // pointer is never read.
  if (Message.LParam == 0) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the text's address in lParam
  const std::string text = StrPas(reinterpret_cast<const char*>(Message.LParam));
  MessageDlg(text, mtInformation, {mbOK}, 0);
}

// ---------------------------------------------------------------------------
// Values and clause lists

std::string TDynSQLClass::QuoteValue(const String255& Value, const ShortString<10>& DataType) {
  return QuoteSqlValue(Value.str(), DataType.str());
}

void TDynSQLClass::AppendClause(const std::string& Column, const std::string& Value,
                                std::string& ColumnList, std::string& ValueList,
                                const std::string& Kind, const std::string& KeyFlag) {
  for (TStatementKind kind :
       {TStatementKind::Insert, TStatementKind::Update, TStatementKind::Delete}) {
    if (Kind != StatementKindWord(kind)) continue;
    TClauseLists lists{std::move(ColumnList), std::move(ValueList), std::move(InsertColumns),
                       std::move(InsertValues), ParamCount};
    AppendSqlClause(lists, kind, Column, Value, KeyFlag == "P");
    ColumnList = std::move(lists.ColumnList);
    ValueList = std::move(lists.ValueList);
    SetFallbackLists(lists);
    return;
  }
}

void TDynSQLClass::SetFallbackLists(const TClauseLists& lists) {
  InsertColumns = lists.InsertColumns;
  InsertValues = lists.InsertValues;
  ParamCount = static_cast<std::int16_t>(lists.ParamCount);
}

void TDynSQLClass::EmptyFallbackState() {
  ParamCount = 0;
  InsertColumns.clear();
  InsertValues.clear();
  FallbackSQL.clear();
}

// ---------------------------------------------------------------------------
// Collecting the columns

namespace {

// A query entry runs the statements of the kind that its word names,
// compared whole and ignoring case.
bool RunsKind(const std::string& word, TStatementKind kind) {
  return CompareText(word, StatementKindWord(kind)) == 0;
}

}  // namespace

bool TDynSQLClass::IsGeneratedKey(const std::string& option) { return CompareText(option, "MaxPlusOne") == 0; }

TStatementKind TDynSQLClass::KindOfCaption(const String255& Caption) {
  return Caption == "&Add" ? TStatementKind::Insert : TStatementKind::Update;
}

TStatementColumns TDynSQLClass::CollectColumns(TStatementKind Kind) {
  if (BuildMode == "ParmBuild") return CollectParmColumns(Kind);
  if (BuildMode == "DynBuild") return CollectDynColumns(Kind);
  return {};
}

std::vector<TDescriptorEntry> TDynSQLClass::DescriptorEntries() const {
  if (BuildMode == "ParmBuild") return ParmEntries();
  if (BuildMode == "DynBuild") return DynEntries();
  return {};
}

std::vector<TDescriptorEntry> TDynSQLClass::ParmEntries() const {
  std::vector<TDescriptorEntry> entries;
  for (const TParmDescriptor* d = GetParmFirst(); d; d = d->Next) {
    TDescriptorEntry e;
    e.Column.ComponentIndex = d->ComponentIndex;
    if (d->ControlClass == "TQuery") {
      e.IsQuery = true;
      e.KindWord = d->DataType.str();
    } else {
      const String255 name = d->ColumnName;
      e.Column.Table = SplitBefore(name, ".").str();
      e.Column.Column = SplitAfter(name, ".").str();
      e.Column.DataType = d->DataType.str();
      e.Column.Key = d->KeyFlag == "P";
      e.Column.Generated = IsGeneratedKey(d->KeyGen.str());
      e.Written = name.str();
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<TDescriptorEntry> TDynSQLClass::DynEntries() const {
  std::vector<TDescriptorEntry> entries;
  for (const TDynDescriptor* d = GetDynFirst(); d; d = d->Next) {
    TDescriptorEntry e;
    e.Column.ComponentIndex = d->ComponentIndex;
    e.ControlName = d->ControlName.str();
    if (d->ControlClass == "TQuery") {
      e.IsQuery = true;
      e.KindWord = d->Option.str();
    } else {
      e.Column = {d->TableName.str(), d->ColumnName.str(), d->Value.str(), d->DataType.str(),
                  d->KeyFlag == "P", IsGeneratedKey(d->Option.str()), d->ComponentIndex};
      e.Written = (d->TableName.empty() ? "" : d->TableName + ".") + d->ColumnName.str();
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

TStatementColumns TDynSQLClass::CollectParmColumns(TStatementKind kind) {
  return CollectFrom(ParmEntries(), kind, true);
}

TStatementColumns TDynSQLClass::CollectDynColumns(TStatementKind kind) {
  FetchDynDescriptors(StatementKindWord(kind));
  return CollectFrom(DynEntries(), kind, false);
}

TStatementColumns TDynSQLClass::CollectFrom(const std::vector<TDescriptorEntry>& entries,
                                            TStatementKind kind, bool fromControlTexts) {
  TStatementColumns collected;
  for (const TDescriptorEntry& e : entries) {
    if (e.IsQuery) {
      if (RunsKind(e.KindWord, kind)) collected.QueryIndex = e.Column.ComponentIndex;
      continue;
    }
    TColumnValue c = e.Column;
    if (fromControlTexts) {
      // A key that the INSERT generates has no value to read.
      if (!(c.Generated && kind == TStatementKind::Insert))
        c.Value = GetControlText(c.ComponentIndex).str();
      // Every column names its table: the last one decides.
      collected.Table = c.Table;
    } else if (!c.Table.empty()) {
      // A callback may leave the table out: the last one that names it decides.
      collected.Table = c.Table;
    }
    collected.Columns.push_back(std::move(c));
  }
  AdjustCollected(kind, collected);
  return collected;
}

bool TDynSQLClass::TakeWorkingValues(TStatementKind kind, TStatementColumns collected,
                                     std::string& TargetTable, std::string& ColumnList,
                                     std::string& ValueList, std::int16_t& QueryIndex,
                                     TCollected* Collected) {
  TClauseLists lists = BuildClauseLists(kind, collected.Columns);
  TargetTable = collected.Table;
  ColumnList = std::move(lists.ColumnList);
  ValueList = std::move(lists.ValueList);
  QueryIndex = collected.QueryIndex;
  const bool generated = GeneratesKey(kind, collected.Columns);
  if (Collected) {
    Collected->InsertColumns = std::move(lists.InsertColumns);
    Collected->InsertValues = std::move(lists.InsertValues);
    Collected->ParamCount = lists.ParamCount;
    Collected->Columns = std::move(collected);
  } else if (kind == TStatementKind::Insert) {
    SetFallbackLists(lists);
  }
  return generated;
}

void TDynSQLClass::CollectParmAddUpdate(std::string& TargetTable, std::string& ColumnList,
                                        std::string& ValueList, const String255& Caption,
                                        std::int16_t& QueryIndex, std::int16_t& GenerateKey,
                                        TCollected* Collected) {
  const TStatementKind kind = KindOfCaption(Caption);
  if (TakeWorkingValues(kind, CollectParmColumns(kind), TargetTable, ColumnList, ValueList,
                        QueryIndex, Collected))
    GenerateKey = 1;
}

void TDynSQLClass::CollectDynAddUpdate(std::string& TargetTable, std::string& ColumnList,
                                       std::string& ValueList, const String255& Caption,
                                       std::int16_t& QueryIndex, std::int16_t& GenerateKey,
                                       TCollected* Collected) {
  const TStatementKind kind = KindOfCaption(Caption);
  if (TakeWorkingValues(kind, CollectDynColumns(kind), TargetTable, ColumnList, ValueList,
                        QueryIndex, Collected))
    GenerateKey = 1;
}

void TDynSQLClass::CollectParmDelete(std::string& TargetTable, std::string& WhereList,
                                     std::int16_t& QueryIndex, TCollected* Collected) {
  std::string scratch;
  TakeWorkingValues(TStatementKind::Delete, CollectParmColumns(TStatementKind::Delete),
                    TargetTable, scratch, WhereList, QueryIndex, Collected);
}

void TDynSQLClass::CollectDynDelete(std::string& TargetTable, std::string& WhereList,
                                    std::int16_t& QueryIndex, TCollected* Collected) {
  std::string scratch;
  TakeWorkingValues(TStatementKind::Delete, CollectDynColumns(TStatementKind::Delete),
                    TargetTable, scratch, WhereList, QueryIndex, Collected);
}

// ---------------------------------------------------------------------------
// The three statements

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
  ShowError(Tr("Dyninout", "No row matches the key; nothing was changed."));
  return false;
}

}  // namespace

bool TDynSQLClass::ExecAddUpdate(TObject* /*Sender*/, const String255& Caption) {
  const TStatementKind kind = KindOfCaption(Caption);
  // An assembly starts from an empty fallback state and leaves it so: the
  // statement carries its own fallback to the run.
  EmptyFallbackState();
  // The working values, at their start values.
  std::string TargetTable;
  std::string ColumnList;
  std::string ValueList;
  std::int16_t QueryIndex = -1;
  std::int16_t GenerateKey = 0;
  TCollected collected;
  if (BuildMode == "ParmBuild")
    CollectParmAddUpdate(TargetTable, ColumnList, ValueList, Caption, QueryIndex, GenerateKey,
                         &collected);
  else if (BuildMode == "DynBuild")
    CollectDynAddUpdate(TargetTable, ColumnList, ValueList, Caption, QueryIndex, GenerateKey,
                        &collected);
  if (!CheckColumnValues(kind, collected.Columns)) return false;
  TClauseLists lists{std::move(ColumnList), std::move(ValueList), std::move(collected.InsertColumns),
                     std::move(collected.InsertValues), collected.ParamCount};
  TBuiltStatement built = JoinStatement(kind, TargetTable, std::move(lists), GenerateKey == 1);
  if (GenerateKey == 1)
    for (const TColumnValue& c : collected.Columns.Columns)
      if (c.Generated && !c.Omitted) built.GeneratedKeys.push_back(c.Column);
  AdjustBuilt(kind, built);
  return RunStatement(kind, built, QueryIndex, collected.Columns);
}

bool TDynSQLClass::ExecDelete(TObject* /*Sender*/) {
  constexpr TStatementKind kind = TStatementKind::Delete;
  EmptyFallbackState();
  std::string TargetTable;
  std::string WhereList;
  std::int16_t QueryIndex = -1;
  TCollected collected;
  if (BuildMode == "ParmBuild")
    CollectParmDelete(TargetTable, WhereList, QueryIndex, &collected);
  else if (BuildMode == "DynBuild")
    CollectDynDelete(TargetTable, WhereList, QueryIndex, &collected);
  if (!CheckColumnValues(kind, collected.Columns)) return false;
  TClauseLists lists;
  lists.ValueList = std::move(WhereList);
  return RunStatement(kind, JoinStatement(kind, TargetTable, std::move(lists), false), QueryIndex,
                      collected.Columns);
}

bool TDynSQLClass::RunStatement(TStatementKind kind, const TBuiltStatement& built,
                                std::int16_t queryIndex, const TStatementColumns& collected) {
  // Running nothing is no success: the user's values stay where they are.
  if (!NamesQuery(*this, queryIndex)) {
    ShowError(TrArgs(Tr("Dyninout", "No query runs %1 statements"), {StatementKindWord(kind)}));
    return false;
  }
  // An UPDATE or a DELETE by a key, on a connected database, writes only
  // over the row as it was shown.
  const bool checked = kind != TStatementKind::Insert && !built.Lists.ValueList.empty() &&
                       ConnectedDatabaseOf(queryIndex) != nullptr;
  if ((checked ? RunChecked(kind, built, queryIndex, collected) : RunBuilt(built, queryIndex)) != 1)
    return false;
  if (kind == TStatementKind::Update) return ChangedRows(*this, queryIndex);
  if (kind == TStatementKind::Delete && !ChangedRows(*this, queryIndex)) return false;
  ClearControls("Clear");
  return true;
}

// ---------------------------------------------------------------------------
// The row as it was shown, and the check before an UPDATE or a DELETE

namespace {

// The read of one row by the key in `where` (the statement's own WHERE
// list), over the columns as the statements write them.
std::string RowSelect(const std::string& table, const std::vector<TColumnValue>& columns,
                      const std::string& where) {
  std::string list;
  for (const TColumnValue& c : columns) list += (list.empty() ? "" : ", ") + c.Column;
  return "SELECT " + list + " FROM " + table + " WHERE " + where;
}

std::vector<std::string> KeyValues(const std::vector<TColumnValue>& columns) {
  std::vector<std::string> key;
  for (const TColumnValue& c : columns)
    if (c.Key) key.push_back(c.Value);
  return key;
}

bool TypedInto(const TComponent* c) {
  if (const auto* edit = dynamic_cast<const TEdit*>(c)) return edit->Modified();
  if (const auto* memo = dynamic_cast<const TMemo*>(c)) return memo->Modified();
  return false;
}

// A typed value as the statement stores it: an empty text is a NULL,
// unless the column takes it as the empty text.
TCellValue Stored(const TColumnValue& c) {
  return c.Value.empty() && !c.EmptyText ? TCellValue{} : TCellValue{c.Value};
}

}  // namespace

TQuery& TDynSQLClass::RowReader(const std::string& databaseName) {
  if (!rowReader_) rowReader_ = std::make_unique<TQuery>(nullptr);
  if (rowReader_->DatabaseName() != databaseName) {
    rowReader_->EndWrite(false);
    rowReader_->SetDatabaseName(databaseName);
  }
  return *rowReader_;
}

void TDynSQLClass::KeepRow(const std::vector<TColumnValue>& columns, std::optional<TQuery::RowTexts> values) {
  TKeptShownRow kept;
  kept.key = KeyValues(columns);
  for (const TColumnValue& c : columns) kept.columns.push_back(c.Column);
  kept.values = std::move(values);
  shown_ = std::move(kept);
}

void TDynSQLClass::TextSetByProgram(TControl& control) {
  TForm::TextSetByProgram(control);
  if (settingRow_ || BuildMode.empty()) return;
  const std::vector<TDescriptorEntry> entries = DescriptorEntries();
  bool keyBox = false;
  for (const TDescriptorEntry& e : entries)
    keyBox = keyBox || (!e.IsQuery && e.Column.Key && e.Column.ComponentIndex >= 0 &&
                        e.Column.ComponentIndex < ComponentCount() &&
                        Components(e.Column.ComponentIndex) == &control);
  if (!keyBox) return;
  shown_.reset();

  // The columns as an UPDATE would take them, each key with its box's text.
  TStatementColumns columns;
  std::int16_t deleteQuery = -1;
  const bool parm = BuildMode == "ParmBuild";
  for (const TDescriptorEntry& e : entries) {
    if (e.IsQuery) {
      if (RunsKind(e.KindWord, TStatementKind::Update)) columns.QueryIndex = e.Column.ComponentIndex;
      if (RunsKind(e.KindWord, TStatementKind::Delete)) deleteQuery = e.Column.ComponentIndex;
      continue;
    }
    TColumnValue c = e.Column;
    const int index = c.ComponentIndex;
    if (index >= 0 && index < ComponentCount() && (Is<TEdit>(Components(index)) || Is<TMemo>(Components(index))))
      c.Value = GetControlText(c.ComponentIndex).str();
    if (parm || !c.Table.empty()) columns.Table = c.Table;
    columns.Columns.push_back(std::move(c));
  }
  if (columns.QueryIndex < 0) columns.QueryIndex = deleteQuery;
  // The key as the form's statements write it: a form that tells the
  // empty text from NULL names a key of '' as such.
  AdjustCollected(TStatementKind::Delete, columns);
  const TDatabase* db = ConnectedDatabaseOf(columns.QueryIndex);
  const std::string where = BuildClauseLists(TStatementKind::Delete, columns.Columns).ValueList;
  if (!db || where.empty() || columns.Table.empty()) return;
  // An empty key box shows no row, unless it holds the empty text.
  for (const TColumnValue& c : columns.Columns)
    if (c.Key && c.Value.empty() && !c.EmptyText) return;
  try {
    TQuery& reader = RowReader(db->DatabaseName());
    KeepRow(columns.Columns, reader.ReadRow(RowSelect(columns.Table, columns.Columns, where)));
  } catch (const EDatabaseError&) {
    // The row cannot be read now: it counts as never shown, and the check
    // before a write says so.
  }
}

std::optional<TQuery::RowTexts> TDynSQLClass::ShownRow(const std::vector<TColumnValue>& columns) const {
  if (!shown_ || !shown_->values || shown_->key != KeyValues(columns)) return std::nullopt;
  TQuery::RowTexts row;
  for (const TColumnValue& c : columns) {
    const TComponent* box = c.ComponentIndex >= 0 && c.ComponentIndex < ComponentCount()
                                ? Components(c.ComponentIndex)
                                : nullptr;
    // A key that the user typed names a row that was not shown.
    if (c.Key && TypedInto(box)) return std::nullopt;
    std::size_t at = 0;
    while (at < shown_->columns.size() && shown_->columns[at] != c.Column) ++at;
    if (at == shown_->columns.size() || at >= shown_->values->size()) return std::nullopt;
    row.push_back((*shown_->values)[at]);
  }
  return row;
}

std::int16_t TDynSQLClass::RunChecked(TStatementKind kind, const TBuiltStatement& built, std::int16_t queryIndex,
                                      const TStatementColumns& collected) {
  tries_ = 0;
  auto& query = *dynamic_cast<TQuery*>(Components(queryIndex));
  TQuery& reader = RowReader(query.DatabaseName());
  const std::vector<TColumnValue>& columns = collected.Columns;
  const std::string select = RowSelect(collected.Table, columns, built.Lists.ValueList);
  const TQuery::RowLock lock = kind == TStatementKind::Delete ? TQuery::RowLock::ForDelete : TQuery::RowLock::ForUpdate;
  std::optional<TQuery::RowTexts> seen = ShownRow(columns);
  bool seenShown = seen.has_value();

  for (;;) {
    std::optional<TQuery::RowTexts> now;
    {
      WaitCursor wait;
      std::string errorText;
      bool failed = false;
      try {
        reader.BeginWrite();
        now = reader.ReadRow(select, lock);
      } catch (const EDatabaseError& e) {
        failed = true;
        errorText = e.Message();
      }
      // A row that is gone is no conflict: the statement then changes no
      // row, as it would without the check.
      const bool unchanged = !failed && (!now || (seen && *seen == *now));
      if (unchanged) {
        failed = !RunAttempts(built, query, errorText);
        std::optional<TQuery::RowTexts> written;
        try {
          if (!failed && kind == TStatementKind::Update && now) written = reader.ReadRow(select);
          reader.EndWrite(!failed);
        } catch (const EDatabaseError& e) {
          failed = true;
          errorText = e.Message();
        }
        if (!failed) {
          // The boxes keep what was typed, which is now the row.
          if (written) KeepRow(columns, std::move(written));
          else shown_.reset();
        }
      }
      // No lock is held while a box is open.
      reader.EndWrite(false);
      if (failed) {
        ShowError(errorText);
        StatementFailed(errorText);
        return 0;
      }
      if (unchanged) return 1;
    }

    TConflict conflict;
    conflict.IsDelete = kind == TStatementKind::Delete;
    conflict.Seen = seenShown;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      conflict.Columns.push_back(columns[i].Column);
      conflict.Now.push_back((*now)[i]);
      // A column that the statement leaves as stored keeps the row's value.
      conflict.Yours.push_back(columns[i].Omitted ? (*now)[i] : Stored(columns[i]));
      if (seen) conflict.AsSeen.push_back((*seen)[i]);
      conflict.Changed.push_back(seen ? (*seen)[i] != (*now)[i] : (*now)[i] != conflict.Yours.back());
    }
    switch (ConflictDlg(conflict)) {
      case TConflictChoice::KeepMine:
        // Written over the row as the box showed it, if it is still so.
        seen = now;
        seenShown = true;
        continue;
      case TConflictChoice::TakeTheirs: {
        const bool wasSetting = std::exchange(settingRow_, true);
        for (std::size_t i = 0; i < columns.size(); ++i) {
          const int index = columns[i].ComponentIndex;
          if (index < 0 || index >= ComponentCount()) continue;
          const std::string text = (*now)[i].value_or("");
          if (auto* edit = dynamic_cast<TEdit*>(Components(index))) edit->SetText(text);
          else if (auto* memo = dynamic_cast<TMemo*>(Components(index))) memo->SetText(text);
        }
        settingRow_ = wasSetting;
        KeepRow(columns, now);
        return 0;
      }
      case TConflictChoice::Cancel:
        return 0;
    }
  }
}
