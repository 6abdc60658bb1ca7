#pragma once
// The framework tests' fixture: a small framework form built from a design
// text in either build mode, descriptor callbacks that tests can fill in,
// and the sample editors' columns, described once.
//
//   auto form = SampleForm("DynBuild");             // the callback editor
//   Fill(*form, "7", "A1", "Kid's kite");
//   form->ExecAddUpdate(nullptr, "&Update");
//
//   auto other = MakeFixtureForm(Design(Block("TEdit", "Edit1", {"1 T.A I P"})), "ParmBuild");
//
// The form's creation handler does what the sample editors do: it sets the
// build mode, registers the callbacks given (in "DynBuild" mode) and runs
// InitDynSQL. With an empty mode it does nothing, so a test can call the
// framework's operations itself. An exception out of the creation handler is
// shown by the application in an error box (record it with
// Testing::DialogRecorder) and the form still opens.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/Dyninout.h"
#include "platform/DesignWriter.h"
#include "platform/Testing.h"
#include "tests/support/Text.h"

namespace fixture {

constexpr TStatementKind kInsert = TStatementKind::Insert;
constexpr TStatementKind kUpdate = TStatementKind::Update;
constexpr TStatementKind kDelete = TStatementKind::Delete;

// ---- designs ----

// The design block of one data control: an edit with its text, a memo with
// its lines, a list box with its items or a query (on the sample's
// database) with its SQL lines.
inline TDesignWriter& AddBlock(TDesignWriter& w, const std::string& cls, const std::string& name,
                               const std::vector<std::string>& lines = {}) {
  w.Component(name, cls);
  if (cls == "TQuery") w.String("DatabaseName", "TEST2");
  if (lines.empty()) return w;
  const char* property = cls == "TEdit"     ? "Text"
                         : cls == "TMemo"   ? "Lines"
                         : cls == "TListBox" ? "Items"
                                             : "SQL";
  return w.Strings(property, lines);
}

inline std::string Block(const std::string& cls, const std::string& name,
                         const std::vector<std::string>& lines = {}) {
  TDesignWriter w;
  return AddBlock(w, cls, name, lines).Text();
}

// A whole design: the fixture form's own block, then the given components.
inline std::string Design(const std::string& components) {
  TDesignWriter w;
  w.Component("Fixture", "TFixtureForm").String("Caption", "Fixture").Name("OnCreate", "FormCreate");
  return w.Text() + components;
}

// Replace(text, from, to): the first `from` (which must be there) replaced.
using vornik_test::Repeat;
using vornik_test::Replace;

// ---- the sample editors ----
//
// Both sample editors show the columns of Table1 in three edit boxes. The
// control-text editor describes each column in its box's design text
// ("1 TABLE1.SEQNUM I P MaxPlusOne") and names the statement kinds in the
// SQL lines of Query1; the callback editor registers a callback for each
// kind on Query1 (Update, Insert, Delete), then one for each column, and
// spells the table and the types otherwise.

struct SampleColumn {
  std::string control;  // the edit box that holds the value
  std::string column;
  std::string textType;      // the type code of the control text
  std::string callbackType;  // and of the callback
  bool key;
  bool generated;  // MaxPlusOne
};

inline const std::vector<SampleColumn> kSampleColumns = {
    {"Edit1", "SEQNUM", "I", "N", true, true},
    {"Edit2", "CODE", "S", "T", false, false},
    {"Edit3", "DESCRIPTION", "S", "T", false, false},
};

// The table as each editor spells it.
inline std::string SampleTable(const std::string& mode) {
  return mode == "ParmBuild" ? "TABLE1" : "Table1";
}

// The design text that describes a column, e.g. "1 TABLE1.CODE S".
inline std::string SampleText(const SampleColumn& c) {
  return "1 " + SampleTable("ParmBuild") + "." + c.column + " " + c.textType + (c.key ? " P" : "") +
         (c.generated ? " MaxPlusOne" : "");
}

// The statement records of the sample columns in one editor's spelling,
// with the values given (key, code, description).
inline std::vector<TColumnValue> SampleRecords(const std::string& mode,
                                               const std::vector<std::string>& values) {
  std::vector<TColumnValue> records;
  for (std::size_t i = 0; i < kSampleColumns.size(); ++i) {
    const SampleColumn& c = kSampleColumns[i];
    records.push_back({SampleTable(mode), c.column, values.at(i),
                       mode == "ParmBuild" ? c.textType : c.callbackType, c.key, c.generated});
  }
  return records;
}

struct SampleOptions {
  // The control-text editor's descriptor texts; without them the controls
  // are empty, as in the callback editor.
  bool texts = true;
  std::string descriptionClass = "TEdit";  // or "TMemo"
  bool connected = false;  // Database1 connects to TEST_DB while the form loads
};

// The sample editors' components, in their component order: three labels,
// the key edit, Delete, the code and description edits, NewCancel,
// AddUpdate, the display list box, the list query (never opened), the
// statement query and the database.
inline std::string SampleComponents(const SampleOptions& options = {}) {
  TDesignWriter w;
  auto data = [&](const std::string& cls, const std::string& name, std::vector<std::string> lines) {
    AddBlock(w, cls, name, options.texts ? std::move(lines) : std::vector<std::string>{});
  };
  const SampleColumn& key = kSampleColumns[0];
  const SampleColumn& code = kSampleColumns[1];
  const SampleColumn& description = kSampleColumns[2];
  w.Component("Label1", "TLabel").String("Caption", "Primary Key:");
  w.Component("Label2", "TLabel").String("Caption", "Code:");
  w.Component("Label3", "TLabel").String("Caption", "Description:");
  data("TEdit", key.control, {SampleText(key)});
  w.Component("Delete", "TButton").String("Caption", "&Delete");
  data("TEdit", code.control, {SampleText(code)});
  data(options.descriptionClass, description.control, {SampleText(description)});
  w.Component("NewCancel", "TButton").String("Caption", "&New");
  w.Component("AddUpdate", "TButton").String("Caption", "&Update");
  data("TListBox", "ListBox1", {"Display TABLE1.DESCRIPTION", "DataGroup 1"});
  AddBlock(w, "TQuery", "FillListBox", {"select * from Table1 order by Description"});
  data("TQuery", "Query1", {"INSERT", "UPDATE", "DELETE"});
  w.Component("Database1", "TDatabase")
      .String("AliasName", "TEST_DB")
      .String("DatabaseName", "TEST2")
      .Boolean("LoginPrompt", false)
      .Boolean("Connected", options.connected);
  return w.Text();
}

inline std::string SampleDesign(const SampleOptions& options = {}) {
  return Design(SampleComponents(options));
}

class TFixtureForm : public TDynSQLClass {
 public:
  explicit TFixtureForm(TComponent* owner = nullptr) : TDynSQLClass(owner, "") {
    RegisterHandler("FormCreate", &TFixtureForm::FormCreate);
  }
  std::string ClassName() const override { return "TFixtureForm"; }

  void FormCreate(TObject* Sender) {
    if (mode.empty()) return;
    SetBuildMode(mode);
    for (TDynDescriptorProc p : procs) AddDescriptorProc(p, "");
    InitDynSQL(Sender);
    createFinished = true;
  }

  // The component of that name, which must exist and be a T.
  template <class T>
  T& Get(const std::string& name) const {
    auto* c = dynamic_cast<T*>(FindComponent(name));
    if (!c) throw Exception("fixture form has no " + name + " of the requested class");
    return *c;
  }
  std::int16_t IndexOf(const std::string& name) const {
    TComponent* c = FindComponent(name);
    if (!c) throw Exception("fixture form has no " + name);
    return static_cast<std::int16_t>(c->ComponentIndex());
  }

  std::string mode;                       // "" runs nothing in FormCreate
  std::vector<TDynDescriptorProc> procs;  // registered in FormCreate, in order
  bool createFinished = false;            // FormCreate ran to its end
};

// The form that callbacks reach (callbacks get no reference to the form).
inline TFixtureForm* gForm = nullptr;

inline std::unique_ptr<TFixtureForm> MakeFixtureForm(const std::string& design,
                                                     const std::string& mode,
                                                     std::vector<TDynDescriptorProc> procs = {}) {
  auto form = std::make_unique<TFixtureForm>();
  form->mode = mode;
  form->procs = std::move(procs);
  gForm = form.get();
  form->InitializeFormFromText(design, "Fixture.form");
  return form;
}

// ---- descriptor callbacks ----
//
// Callbacks are plain procedures. Slot(n) is a procedure that runs
// gCallbacks[n] on the record it is given, so tests write their callbacks
// as lambdas.
using Callback = std::function<void(TDynDescriptor& d, const String255& command)>;
inline std::vector<Callback> gCallbacks;

template <int N>
void SlotProc(TDynDescriptor*& d, String255 command) {
  gCallbacks.at(N)(*d, command);
}

inline TDynDescriptorProc Slot(int n) {
  static const std::array<TDynDescriptorProc, 8> slots = {
      &SlotProc<0>, &SlotProc<1>, &SlotProc<2>, &SlotProc<3>,
      &SlotProc<4>, &SlotProc<5>, &SlotProc<6>, &SlotProc<7>};
  return slots.at(static_cast<std::size_t>(n));
}

// A callback that describes one column (or, with a query's control name,
// one query) by its fields.
struct Column {
  std::string TableName, ColumnName, Option, ControlName, DataType, KeyFlag, Value;
};
inline Callback Describe(Column c) {
  return [c](TDynDescriptor& d, const String255&) {
    d.TableName = c.TableName;
    d.ColumnName = c.ColumnName;
    d.Option = c.Option;
    d.ControlName = c.ControlName;
    d.DataType = c.DataType;
    d.KeyFlag = c.KeyFlag;
    d.Value = c.Value;
  };
}

// Installs the callbacks as slots 0, 1, ... and returns their procedures.
inline std::vector<TDynDescriptorProc> InstallCallbacks(std::vector<Callback> callbacks) {
  gCallbacks = std::move(callbacks);
  std::vector<TDynDescriptorProc> procs;
  for (std::size_t i = 0; i < gCallbacks.size(); ++i) procs.push_back(Slot(static_cast<int>(i)));
  return procs;
}

// What the callback editor's callback for a sample column writes.
inline Column SampleCallbackColumn(const SampleColumn& c) {
  return {SampleTable("DynBuild"), c.column, c.generated ? "MaxPlusOne" : "", c.control,
          c.callbackType, c.key ? "P" : "", ""};
}

// A callback that names Query1 as the query of one statement kind.
inline Callback QueryCallback(const std::string& kind) {
  return Describe({"", "", kind, "Query1", "", "", ""});
}

// The callback editor's callbacks for its three columns.
inline std::vector<Callback> SampleColumnCallbacks() {
  std::vector<Callback> callbacks;
  for (const SampleColumn& c : kSampleColumns)
    callbacks.push_back(Describe(SampleCallbackColumn(c)));
  return callbacks;
}

// The callback editor's six callbacks, in its registration order.
inline std::vector<Callback> SampleCallbacks() {
  std::vector<Callback> callbacks = {QueryCallback("Update"), QueryCallback("Insert"),
                                     QueryCallback("Delete")};
  for (Callback& c : SampleColumnCallbacks()) callbacks.push_back(std::move(c));
  return callbacks;
}

// The sample editor of either build mode: in "ParmBuild" mode the
// control-text editor, in "DynBuild" mode the callback editor, whose
// controls are empty.
inline std::unique_ptr<TFixtureForm> SampleForm(const std::string& mode, bool connected = false,
                                                const std::string& descriptionClass = "TEdit") {
  const bool texts = mode == "ParmBuild";
  return MakeFixtureForm(SampleDesign({texts, descriptionClass, connected}), mode,
                         texts ? std::vector<TDynDescriptorProc>{}
                               : InstallCallbacks(SampleCallbacks()));
}

// The descriptor list of the last fetch, as a vector.
inline std::vector<const TDynDescriptor*> DynList(const TDynSQLClass& form) {
  std::vector<const TDynDescriptor*> out;
  for (const TDynDescriptor* d = form.GetDynFirst(); d; d = d->Next) out.push_back(d);
  return out;
}
inline std::vector<const TParmDescriptor*> ParmList(const TDynSQLClass& form) {
  std::vector<const TParmDescriptor*> out;
  for (const TParmDescriptor* p = form.GetParmFirst(); p; p = p->Next) out.push_back(p);
  return out;
}

// ---- controls ----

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

// ---- free-memory probe ----

// Makes MaxAvail report what `probe` says while it lives.
class ScopedMemoryProbe {
 public:
  explicit ScopedMemoryProbe(TMemoryProbe probe) { SetMemoryProbe(std::move(probe)); }
  ~ScopedMemoryProbe() { SetMemoryProbe({}); }
  ScopedMemoryProbe(const ScopedMemoryProbe&) = delete;
  ScopedMemoryProbe& operator=(const ScopedMemoryProbe&) = delete;
};

// A probe that reports plenty of memory except on its call number `failing`
// (counted from 1), where it reports fewer than 4 bytes. The count is read
// through `calls`.
inline TMemoryProbe FailOnCall(int failing, std::shared_ptr<int> calls) {
  return [failing, calls]() -> long long { return ++*calls == failing ? 3 : 1LL << 30; };
}

// Base for framework tests: clears the callbacks and the form pointer
// around each test.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCallbacks.clear();
    gForm = nullptr;
  }
  void TearDown() override {
    gCallbacks.clear();
    gForm = nullptr;
  }
  Testing::DialogRecorder boxes;
};

}  // namespace fixture
