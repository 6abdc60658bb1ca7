// TDynSQLClass: the descriptors and the values against the live tables.
// The schema of each table comes from the database component of the form's
// statement query, which reads it once per table and connection.

#include <string>
#include <vector>

#include "framework/Dyninout.h"
#include "platform/Translate.h"

namespace {

// One column descriptor of either build mode, as the checks see it.
struct DescribedColumn {
  int componentIndex;
  std::string table;   // as written; may be empty in "DynBuild" mode
  std::string column;  // as written
  std::string dataType;
  std::string label;  // how a message names it: "Edit2 (TABLE1.CODE)"
  bool generated;     // MaxPlusOne
};

bool WritesBare(const std::string& dataType) { return dataType == "I" || dataType == "N"; }

// Why the type letter does not fit the column, or "".
std::string LetterFault(const TColumnSchema& c, const std::string& dataType) {
  if (c.Kind == TColumnKind::Binary)
    return TrArgs(Tr("Dyninout", "the column holds binary data (%1), which an edit box cannot carry."), {c.TypeName});
  if (IsNumberKind(c.Kind) && !WritesBare(dataType))
    return TrArgs(Tr("Dyninout", "the column holds %1 numbers, but the type letter \"%2\" quotes its values; write "
                          "\"I\" or \"N\"."),
                  {ColumnKindName(c.Kind), dataType});
  if (!IsNumberKind(c.Kind) && WritesBare(dataType))
    return TrArgs(Tr("Dyninout", "the column holds %1 values, but the type letter \"%2\" writes them bare as numbers; "
                          "write one that quotes them, such as \"S\"."),
                  {ColumnKindName(c.Kind), dataType});
  return "";
}

// A number as a decimal column takes it: a decimal literal, optionally with
// an exponent (1.5e3), as floating-point columns give their values.
bool IsDecimalNumber(const std::string& value) {
  const std::size_t e = value.find_first_of("eE");
  if (e == std::string::npos) return IsSqlNumberLiteral(value, true);
  return IsSqlNumberLiteral(value.substr(0, e), true) && IsSqlNumberLiteral(value.substr(e + 1), false);
}

// Why the column cannot store the value, in plain words, or "".
std::string ValueFault(const TColumnSchema& c, const std::string& value) {
  if (value.empty()) {
    // A key column too: SQLite takes a NULL into a key that is not declared
    // NOT NULL (its row id aside, which is Generated), and the row could
    // not be found by its key again.
    if ((c.NotNull || c.Key) && !c.HasDefault && !c.Generated && !c.ReadOnly && !c.TriggerFilled)
      return TrArgs(Tr("Dyninout", "%1 needs a value: the column cannot be left empty."), {c.Name});
    return "";
  }
  if (c.Kind == TColumnKind::Integer && !IsSqlNumberLiteral(value, false))
    return TrArgs(Tr("Dyninout", "%1 takes a whole number, and \"%2\" is not one."), {c.Name, value});
  if (c.Kind == TColumnKind::Decimal && !IsDecimalNumber(value))
    return TrArgs(Tr("Dyninout", "%1 takes a number, and \"%2\" is not one."), {c.Name, value});
  return "";
}

}  // namespace

TDatabase* TDynSQLClass::ConnectedDatabaseOf(std::int16_t queryIndex) const {
  if (queryIndex < 0 || queryIndex >= ComponentCount()) return nullptr;
  auto* query = dynamic_cast<TQuery*>(Components(queryIndex));
  TDatabase* db = query ? TDatabase::Find(query->DatabaseName()) : nullptr;
  return db && db->Connected() ? db : nullptr;
}

void TDynSQLClass::CheckDescriptors() {
  std::vector<DescribedColumn> columns;
  std::int16_t queryIndex = -1;
  for (const TDescriptorEntry& e : DescriptorEntries()) {
    const TColumnValue& c = e.Column;
    if (e.IsQuery) {
      if (queryIndex < 0) queryIndex = c.ComponentIndex;
      continue;
    }
    const std::string control = c.ComponentIndex >= 0 && c.ComponentIndex < ComponentCount()
                                    ? Components(c.ComponentIndex)->Name()
                                    : BuildMode == "ParmBuild" ? "?" : e.ControlName;
    columns.push_back({c.ComponentIndex, c.Table, c.Column, c.DataType, control + " (" + e.Written + ")",
                       c.Generated});
  }
  TDatabase* db = ConnectedDatabaseOf(queryIndex);
  if (!db) return;

  // A callback may leave the table out: the statement then names the last
  // table that one of them gives.
  std::string lastTable;
  for (const DescribedColumn& c : columns)
    if (!c.table.empty()) lastTable = c.table;

  std::vector<std::string> faults;
  for (const DescribedColumn& c : columns) {
    const std::string table = c.table.empty() ? lastTable : c.table;
    if (c.column.empty()) {
      faults.push_back(TrArgs(Tr("Dyninout", "%1: the descriptor names no column (table.column)."), {c.label}));
      continue;
    }
    TTableSchema schema;
    try {
      schema = db->TableSchema(table);
    } catch (const EDatabaseError& e) {
      faults.push_back(c.label + ": " + e.Message() + ".");
      continue;
    }
    const TColumnSchema* column = schema.FindColumn(c.column);
    if (!column) {
      faults.push_back(TrArgs(Tr("Dyninout", "%1: the table %2 has no column %3."), {c.label, schema.Name, c.column}));
      continue;
    }
    if (const std::string fault = LetterFault(*column, c.dataType); !fault.empty())
      faults.push_back(c.label + ": " + fault);
    // SQLite's row id takes a fresh number for a NULL; any other column
    // that takes a NULL stores it, and the fallback insert never runs.
    if (c.generated && !column->NotNull && !column->Generated)
      faults.push_back(TrArgs(Tr("Dyninout", "%1: the column can take a NULL, so on an empty table the key would be "
                                      "stored empty (MaxPlusOne makes it one above the largest value, and an "
                                      "empty table has none); declare the column NOT NULL."),
                              {c.label}));
    if (column->Kind == TColumnKind::Text && column->Width > 0 && c.componentIndex >= 0 &&
        c.componentIndex < ComponentCount()) {
      TComponent* box = Components(c.componentIndex);
      if (auto* edit = dynamic_cast<TEdit*>(box)) edit->SetMaxLength(column->Width);
      else if (auto* memo = dynamic_cast<TMemo*>(box)) memo->SetMaxLength(column->Width);
    }
  }
  if (faults.empty()) return;
  std::string text;
  for (const std::string& f : faults) text += (text.empty() ? "" : "\n") + f;
  MessageDlg(text, mtWarning, {mbOK}, 0);
}

bool TDynSQLClass::CheckColumnValues(TStatementKind Kind, const TStatementColumns& Collected) {
  if (Kind == TStatementKind::Delete) return true;
  TDatabase* db = ConnectedDatabaseOf(Collected.QueryIndex);
  if (!db) return true;
  for (const TColumnValue& c : Collected.Columns) {
    // Only what the statement stores: not a key that an INSERT generates,
    // nor the key of an UPDATE, which only selects the row.
    if (Kind == TStatementKind::Insert && c.Generated) continue;
    if (Kind == TStatementKind::Update && c.Key) continue;
    // Nor what it leaves out, nor an empty text that it stores as such.
    if (c.Omitted || (c.EmptyText && c.Value.empty())) continue;
    const TColumnSchema* column = nullptr;
    TTableSchema schema;
    try {
      schema = db->TableSchema(c.Table.empty() ? Collected.Table : c.Table);
      column = schema.FindColumn(c.Column);
    } catch (const EDatabaseError&) {
      // The opening check has said so; the statement shows the cause.
    }
    if (!column) continue;
    const std::string fault = ValueFault(*column, c.Value);
    if (fault.empty()) continue;
    MessageDlg(fault, mtError, {mbOK}, 0);
    if (c.ComponentIndex >= 0 && c.ComponentIndex < ComponentCount())
      if (auto* control = dynamic_cast<TControl*>(Components(c.ComponentIndex))) control->SetFocus();
    return false;
  }
  return true;
}
