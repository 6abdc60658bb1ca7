#pragma once
// A small framework form for tests, built from a design text in either
// build mode, with descriptor callbacks that tests can fill in.
//
//   auto form = MakeFixtureForm(SampleDesign(), "ParmBuild");
//   form->Get<TEdit>("Edit2").Text();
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
#include <string>
#include <utility>
#include <vector>

#include "framework/Dyninout.h"
#include "platform/Testing.h"

namespace fixture {

// The sample control-text editor's components, in its component order: three
// labels, the key edit, Delete, the code and description edits, NewCancel,
// AddUpdate, the display list box, the list query (never opened: no
// database is needed) and the statement query.
inline const char* const kSampleComponents = R"(Label1: TLabel
  Caption = "Primary Key:"
Label2: TLabel
  Caption = "Code:"
Label3: TLabel
  Caption = "Description:"
Edit1: TEdit
  Text = "1 TABLE1.SEQNUM I P MaxPlusOne"
Delete: TButton
  Caption = "&Delete"
Edit2: TEdit
  Text = "1 TABLE1.CODE S"
Edit3: TEdit
  Text = "1 TABLE1.DESCRIPTION S"
NewCancel: TButton
  Caption = "&New"
AddUpdate: TButton
  Caption = "&Update"
ListBox1: TListBox
  Items = "Display TABLE1.DESCRIPTION", "DataGroup 1"
FillListBox: TQuery
  SQL = "select * from Table1 order by Description"
Query1: TQuery
  SQL = "INSERT", "UPDATE", "DELETE"
)";

// A whole design: the fixture form's own block, then the given components.
inline std::string Design(const std::string& components) {
  return "Fixture: TFixtureForm\n  Caption = \"Fixture\"\n  OnCreate = FormCreate\n" + components;
}

inline std::string SampleDesign() { return Design(kSampleComponents); }

// Replaces the first occurrence of `from` in `text` (which must be there).
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "fixture design has no '" << from << "'";
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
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

// A callback that describes one column (or, with the control class "TQuery",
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

// The sample callback editor's six descriptors, in its registration order:
// three queries on Query1, then SEQNUM, CODE and DESCRIPTION.
inline std::vector<Callback> SampleCallbacks() {
  return {Describe({"", "", "Update", "Query1", "", "", ""}),
          Describe({"", "", "Insert", "Query1", "", "", ""}),
          Describe({"", "", "Delete", "Query1", "", "", ""}),
          Describe({"Table1", "SEQNUM", "MaxPlusOne", "Edit1", "N", "P", ""}),
          Describe({"Table1", "CODE", "", "Edit2", "T", "", ""}),
          Describe({"Table1", "DESCRIPTION", "", "Edit3", "T", "", ""})};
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
