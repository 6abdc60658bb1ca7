#pragma once
// A small framework form for the statement tests, in either build mode,
// built from a list of data controls:
//
//   Database1 (alias TEST_DB, database name STMT), the data controls in the
//   order given, then the buttons NewCancel, AddUpdate and Delete.
//
// "ParmBuild" controls carry their descriptor texts; "DynBuild" forms get
// one callback per DynColumn, which fills its record from the column.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/Dyninout.h"
#include "platform/Testing.h"

namespace statement_test {

class TStatementForm : public TDynSQLClass {
 public:
  TStatementForm() : TDynSQLClass(nullptr, "") {}
  std::string ClassName() const override { return "TStatementForm"; }
};

// One data control of the design: an edit ("TEdit", its text), a memo
// ("TMemo", its lines) or a query ("TQuery", its SQL lines).
struct Control {
  std::string cls;
  std::string name;
  std::vector<std::string> lines;
};

inline std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

inline std::string QuotedList(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : ", ") + Quoted(l);
  return out;
}

inline std::string MakeDesign(const std::vector<Control>& controls, bool connect) {
  std::string d = "Form: TStatementForm\n  Caption = \"Statements\"\n";
  d += "Database1: TDatabase\n  AliasName = \"TEST_DB\"\n  DatabaseName = \"STMT\"\n";
  d += "  LoginPrompt = false\n  Connected = " + std::string(connect ? "true" : "false") + "\n";
  for (const Control& c : controls) {
    d += c.name + ": " + c.cls + "\n";
    if (c.cls == "TEdit" && !c.lines.empty()) d += "  Text = " + Quoted(c.lines[0]) + "\n";
    if (c.cls == "TMemo" && !c.lines.empty()) d += "  Lines = " + QuotedList(c.lines) + "\n";
    if (c.cls == "TQuery") {
      d += "  DatabaseName = \"STMT\"\n";
      if (!c.lines.empty()) d += "  SQL = " + QuotedList(c.lines) + "\n";
    }
  }
  d += "NewCancel: TButton\n  Caption = \"Canc&el\"\n";
  d += "AddUpdate: TButton\n  Caption = \"&Add\"\n";
  d += "Delete: TButton\n  Caption = \"&Delete\"\n";
  return d;
}

// What one callback writes into its record.
struct DynColumn {
  DynColumn(std::string table_, std::string column_, std::string option_, std::string control_,
          std::string type_, std::string key_, std::string value_ = "")
      : table(std::move(table_)), column(std::move(column_)), option(std::move(option_)),
        control(std::move(control_)), type(std::move(type_)), key(std::move(key_)),
        value(std::move(value_)) {}
  std::string table, column, option, control, type, key, value;
  // A class and index written by the callback (kept when the control name
  // is not registered).
  std::string controlClass;
  int index = -1;
};

inline std::vector<DynColumn>& Columns() {
  static std::vector<DynColumn> columns;
  return columns;
}

template <std::size_t K>
void SpecProc(TDynDescriptor*& d, String255) {
  const DynColumn& s = Columns().at(K);
  d->TableName = s.table;
  d->ColumnName = s.column;
  d->Option = s.option;
  d->ControlName = s.control;
  d->DataType = s.type;
  d->KeyFlag = s.key;
  d->Value = s.value;
  if (!s.controlClass.empty()) d->ControlClass = s.controlClass;
  if (s.index >= 0) d->ComponentIndex = static_cast<std::int16_t>(s.index);
}

template <std::size_t... K>
constexpr std::array<TDynDescriptorProc, sizeof...(K)> MakeProcs(std::index_sequence<K...>) {
  return {&SpecProc<K>...};
}
inline constexpr auto kProcs = MakeProcs(std::make_index_sequence<12>{});

// Loads the design, sets the build mode, registers one callback per column
// ("DynBuild") and runs the component scan.
inline std::unique_ptr<TStatementForm> MakeForm(const std::vector<Control>& controls,
                                                const std::string& mode,
                                                const std::vector<DynColumn>& columns = {},
                                                bool connect = false) {
  auto form = std::make_unique<TStatementForm>();
  form->InitializeFormFromText(MakeDesign(controls, connect), "StatementForm.form");
  form->SetBuildMode(mode);
  Columns() = columns;
  if (columns.size() > kProcs.size()) throw std::logic_error("too many columns");
  for (std::size_t k = 0; k < columns.size(); ++k) form->AddDescriptorProc(kProcs[k], "");
  form->InitDynSQL(nullptr);
  return form;
}

// The sample editors' columns: the control-text editor's three edit boxes
// and statement query, and the callback editor's six callbacks.
inline std::vector<Control> ParmSample(const std::string& descriptionClass = "TEdit") {
  return {{"TEdit", "Edit1", {"1 TABLE1.SEQNUM I P MaxPlusOne"}},
          {"TEdit", "Edit2", {"1 TABLE1.CODE S"}},
          {descriptionClass, "Edit3", {"1 TABLE1.DESCRIPTION S"}},
          {"TQuery", "Query1", {"INSERT", "UPDATE", "DELETE"}}};
}

inline std::vector<Control> DynControls(const std::string& descriptionClass = "TEdit") {
  return {{"TEdit", "Edit1", {}},
          {"TEdit", "Edit2", {}},
          {descriptionClass, "Edit3", {}},
          {"TQuery", "Query1", {}}};
}

inline std::vector<DynColumn> DynSample() {
  return {{"", "", "Update", "Query1", "", "", ""},
          {"", "", "Insert", "Query1", "", "", ""},
          {"", "", "Delete", "Query1", "", "", ""},
          {"Table1", "SEQNUM", "MaxPlusOne", "Edit1", "N", "P", ""},
          {"Table1", "CODE", "", "Edit2", "T", "", ""},
          {"Table1", "DESCRIPTION", "", "Edit3", "T", "", ""}};
}

// The sample form of either build mode.
inline std::unique_ptr<TStatementForm> SampleForm(const std::string& mode, bool connect = false,
                                                  const std::string& descriptionClass = "TEdit") {
  if (mode == "ParmBuild") return MakeForm(ParmSample(descriptionClass), mode, {}, connect);
  return MakeForm(DynControls(descriptionClass), mode, DynSample(), connect);
}

// The text of a data control by name (an edit or a memo).
inline std::string TextOf(TDynSQLClass& form, const std::string& name) {
  TComponent* c = form.FindComponent(name);
  if (auto* e = dynamic_cast<TEdit*>(c)) return e->Text();
  if (auto* m = dynamic_cast<TMemo*>(c)) return m->Text();
  throw std::logic_error("no edit or memo named " + name);
}

inline void SetText(TDynSQLClass& form, const std::string& name, const std::string& text) {
  TComponent* c = form.FindComponent(name);
  if (auto* e = dynamic_cast<TEdit*>(c)) return e->SetText(text);
  if (auto* m = dynamic_cast<TMemo*>(c)) return m->SetText(text);
  throw std::logic_error("no edit or memo named " + name);
}

// Types the three sample values (key, code, description).
inline void Fill(TDynSQLClass& form, const std::string& key, const std::string& code,
                 const std::string& description) {
  SetText(form, "Edit1", key);
  SetText(form, "Edit2", code);
  SetText(form, "Edit3", description);
}

inline TQuery& QueryOf(TDynSQLClass& form, const std::string& name = "Query1") {
  return *dynamic_cast<TQuery*>(form.FindComponent(name));
}

// The query's SQL as one text, lines joined by line breaks.
inline std::string SqlOf(TDynSQLClass& form, const std::string& name = "Query1") {
  TStrings& sql = QueryOf(form, name).SQL();
  std::string out;
  for (int i = 0; i < sql.Count(); ++i) out += (i ? "\n" : "") + sql.Strings(i);
  return out;
}

inline bool FallbackEmpty(const TDynSQLClass& form) {
  return form.ParamCount == 0 && form.InsertColumns.empty() && form.InsertValues.empty() &&
         form.FallbackSQL.empty();
}

}  // namespace statement_test
