// TDynSQLClass: construction, build modes, the component scan, control-text
// and callback descriptors, clearing the data controls and the New/Cancel
// toggle. The statements themselves live in DyninoutStatements.cpp.

#include "framework/Dyninout.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// Every framework record is a separate heap allocation. A failure that the
// allocation guard did not foresee surfaces as the library's own
// out-of-memory error, so the application shows a readable message.
template <class T>
T* NewRecord() {
  try {
    return new T();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

// The low 16 bits of a 32-bit value, as a signed 16-bit number.
std::int16_t Low16(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value)));
}

// A key-flag token: "P" or "F", either case.
bool IsFlagToken(const String255& token) {
  return CompareText(token.str(), "P") == 0 || CompareText(token.str(), "F") == 0;
}

// Byte length of the UTF-8 sequence that starts with c (1 for anything that
// is not a valid lead byte, so a damaged text never stalls a scan).
std::size_t Utf8Length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF7) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// Byte offset of the first occurrence of sep in s, or npos (also for an
// empty sep). A valid UTF-8 sep can only match on a character boundary.
std::size_t FindSeparator(const std::string& s, const std::string& sep) {
  if (sep.empty()) return std::string::npos;
  return s.find(sep);
}

// A column's name as a person would read it: the part after the table, its
// double quotes taken off ("TABLE1.CODE" is CODE, "T"."order" is order).
std::string ReadableColumnName(const std::string& written) {
  std::string name;
  bool quoted = false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '"') {
      // A doubled quote inside a quoted name is one quote character.
      if (quoted && i + 1 < written.size() && written[i + 1] == '"') {
        name += c;
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == '.' && !quoted) {
      name.clear();
    } else {
      name += c;
    }
  }
  return name;
}

// Assistive technology names each described box by its label; a box
// without one (and a list box) is named after the column it holds or lists.
void NameUnnamedBoxes(TDynSQLClass& form) {
  auto name = [&form](std::int16_t index, const std::string& written) {
    if (index < 0 || index >= form.ComponentCount()) return;
    auto* box = dynamic_cast<TControl*>(form.Components(index));
    if (!box || !(Is<TEdit>(box) || Is<TMemo>(box) || Is<TListBox>(box))) return;
    const std::string readable = ReadableColumnName(written);
    if (box->AccessibleName().empty() && !readable.empty()) box->SetAccessibleName(readable);
  };
  for (const TDescriptorEntry& e : form.DescriptorEntries())
    if (!e.IsQuery) name(e.Column.ComponentIndex, e.Written);
  for (const TDisplayDescriptor* d = form.DisplayFirst; d; d = d->Next)
    name(d->ComponentIndex, d->DisplayColumn.str());
}

}  // namespace

// ---- construction and destruction ----

TDynSQLClass::TDynSQLClass(TComponent* owner, std::string designResource)
    : TForm(owner, std::move(designResource)) {
  // The eleven references and the texts start empty through their member
  // initialisers, before the design is loaded (InitializeForm), so the
  // derived form's creation handler finds every field at its start value.
  Registry = new TStringList();
  RegisterMessageHandler(WM_DYNSQL, [this](TMessage& m) { WMDynSQLMessage(m); });
}

TDynSQLClass::~TDynSQLClass() {
  FreeParmList();
  delete DeleteButton;
  delete AddUpdateButton;
  delete NewCancelButton;
  DeleteButton = AddUpdateButton = NewCancelButton = nullptr;
  FreeDisplayList();
  FreeDynList();
  FreeProcList();
  FreeRegistryEntries();
  delete Registry;
  Registry = nullptr;
  // ~TForm then destroys the form's components.
}

namespace {

// Releases a list record by record, taking each record's link before the
// record goes, and leaves head and tail none.
template <class Record>
void FreeList(Record*& first, Record*& last) {
  Record* r = first;
  while (r) {
    Record* next = r->Next;
    delete r;
    r = next;
  }
  first = last = nullptr;
}

}  // namespace

void TDynSQLClass::FreeParmList() { FreeList(ParmFirst, ParmLast); }
void TDynSQLClass::FreeDisplayList() { FreeList(DisplayFirst, DisplayLast); }
void TDynSQLClass::FreeDynList() { FreeList(DynFirst, DynLast); }
void TDynSQLClass::FreeProcList() { FreeList(ProcFirst, ProcLast); }

void TDynSQLClass::FreeRegistryEntries() {
  if (!Registry) return;
  // The list does not own its objects: release each entry, then detach them.
  for (int i = 0; i < Registry->Count(); ++i) delete Registry->Objects(i);
  Registry->Clear();
}

// ---- the allocation guard ----

bool TDynSQLClass::MemoryGuard() {
  if (MaxAvail() >= 4) return true;
  MessageDlg("Not enough memory", mtWarning, {mbOK}, 0);
  return false;
}

// ---- build mode ----

void TDynSQLClass::SetBuildMode(const String255& Mode) {
  BuildMode = CompareText(Mode.str(), "ParmBuild") == 0 ? "ParmBuild" : "DynBuild";
}

String255 TDynSQLClass::GetBuildMode() const { return BuildMode; }

// ---- small text routines ----

String255 TDynSQLClass::SplitBefore(const String255& S, const String255& Sep) const {
  const std::size_t p = FindSeparator(S.str(), Sep.str());
  if (p == std::string::npos) return S;
  return String255(S.str().substr(0, p));
}

String255 TDynSQLClass::SplitAfter(const String255& S, const String255& Sep) const {
  const std::size_t p = FindSeparator(S.str(), Sep.str());
  if (p == std::string::npos) return String255();
  // Everything after the character at which the separator starts. For the
  // one-character separators that the framework uses, that is the text
  // after the separator.
  const std::size_t after = p + Utf8Length(static_cast<unsigned char>(S.str()[p]));
  return String255(S.str().substr(std::min(after, S.str().size())));
}

String255 TDynSQLClass::GetControlText(std::int16_t ComponentIndex) const {
  TComponent* c = Components(ComponentIndex);
  if (auto* edit = dynamic_cast<TEdit*>(c)) return String255(edit->Text());
  if (auto* memo = dynamic_cast<TMemo*>(c)) return String255(memo->Text());
  return String255();
}

// ---- the component scan ----

void TDynSQLClass::InitDynSQL(TObject* /*Sender*/) {
  // A second scan must not strand the records of the first one.
  delete AddUpdateButton;
  delete NewCancelButton;
  delete DeleteButton;
  AddUpdateButton = NewCancelButton = DeleteButton = nullptr;

  if (BuildMode == "ParmBuild") {
    ScanControlTexts();
    descriptorsChecked_ = true;
    CheckDescriptors();
  } else if (BuildMode == "DynBuild") {
    ScanRegistry();
  }
  NameUnnamedBoxes(*this);
}

void TDynSQLClass::ScanControlTexts() {
  const int count = ComponentCount();
  for (int i = 0; i < count; ++i) {
    TComponent* x = Components(i);
    const auto index = static_cast<std::int16_t>(i);
    if (auto* edit = dynamic_cast<TEdit*>(x)) {
      const String255 text(edit->Text());
      if (!text.empty()) {
        ParseControlDescriptor(text, index, "TEdit");
        edit->Clear();
      }
    } else if (auto* memo = dynamic_cast<TMemo*>(x)) {
      TStrings& lines = memo->Lines();
      const String255 first(lines.Count() > 0 ? lines.Strings(0) : std::string());
      if (!first.empty()) {
        ParseControlDescriptor(first, index, "TMemo");
        memo->Clear();
      }
    } else if (auto* query = dynamic_cast<TQuery*>(x)) {
      TStrings& sql = query->SQL();
      // A query without any line has no line 0: the list's index error ends
      // the scan here.
      const std::string first = sql.Strings(0);
      if (CompareText(first, "Insert") == 0 || CompareText(first, "Update") == 0 ||
          CompareText(first, "Delete") == 0) {
        for (int j = 0; j < sql.Count(); ++j) ParseControlDescriptor(sql.Strings(j), index, "TQuery");
        sql.Clear();
      }
    } else if (auto* button = dynamic_cast<TButton*>(x)) {
      ButtonStep(*button, index);
    } else if (auto* list = dynamic_cast<TListBox*>(x)) {
      // A list box without items has no item 0: the index error ends the scan.
      if (!list->Items().Strings(0).empty()) AddDisplayDescriptors(index);
    }
  }
}

void TDynSQLClass::ScanRegistry() {
  FreeRegistryEntries();
  const int count = ComponentCount();
  for (int i = 0; i < count; ++i) {
    TComponent* x = Components(i);
    const auto index = static_cast<std::int16_t>(i);
    std::string key;
    std::string kind;
    if (auto* button = dynamic_cast<TButton*>(x)) {
      key = x->Name();
      kind = "TButton";
      ButtonStep(*button, index);
    } else if (Is<TEdit>(x)) {
      key = x->Name();
      kind = "TEdit";
    } else if (Is<TMemo>(x)) {
      key = x->Name();
      kind = "TMemo";
    } else if (Is<TQuery>(x)) {
      key = x->Name();
      kind = "TQuery";
    }
    if (key.empty() || !MemoryGuard()) continue;
    std::unique_ptr<TComponentEntry> entry(NewRecord<TComponentEntry>());
    entry->ComponentIndex = index;
    entry->ControlClass = kind;
    Registry->AddObject(UpperCase(key), entry.get());
    static_cast<void>(entry.release());  // the registry owns it now
  }
}

void TDynSQLClass::ButtonStep(TButton& button, std::int16_t index) {
  if (!MemoryGuard()) return;
  TButtonRef** slot = nullptr;
  const std::string& name = button.Name();
  if (name == "AddUpdate") {
    slot = &AddUpdateButton;
  } else if (name == "NewCancel") {
    slot = &NewCancelButton;
  } else if (name == "Delete") {
    slot = &DeleteButton;
  }
  if (!slot) return;
  auto* ref = NewRecord<TButtonRef>();
  ref->Caption = button.Caption();
  ref->ComponentIndex = index;
  // Names are unique within a form; should two buttons share one anyway,
  // the later reference replaces the earlier without stranding it.
  delete *slot;
  *slot = ref;
}

// ---- control-text descriptors ----

TParmDescriptor* TDynSQLClass::ParseControlDescriptor(const String255& Text, std::int16_t Index,
                                                      const String255& ClassName) {
  if (!MemoryGuard()) return nullptr;
  TParmDescriptor* rec = NewRecord<TParmDescriptor>();
  if (ParmLast) ParmLast->Next = rec;
  else ParmFirst = rec;
  ParmLast = rec;

  if (ClassName == "TQuery") {
    rec->DataType = Text;
  } else {
    // The group number converts first: when it fails, the record keeps its
    // start values and the error leaves the scan.
    const String255 space(" ");
    rec->DataGroup = Low16(StrToInt(SplitBefore(Text, space).str()));
    String255 rest = SplitAfter(Text, space);
    rec->ColumnName = SplitBefore(rest, space);
    rest = SplitAfter(rest, space);
    rec->DataType = SplitBefore(rest, space);
    rest = SplitAfter(rest, space);
    // The rest holds the key flag and the generator option, in either order.
    if (FindSeparator(rest.str(), " ") == std::string::npos) {
      if (IsFlagToken(rest)) rec->KeyFlag = UpperCase(rest.str());
      else rec->KeyGen = rest;
    } else {
      const String255 f4 = SplitBefore(rest, space);
      const String255 r = SplitAfter(rest, space);
      if (IsFlagToken(f4)) {
        rec->KeyFlag = UpperCase(f4.str());
        rec->KeyGen = r;
      } else {
        rec->KeyGen = f4;
        rec->KeyFlag = UpperCase(r.str());
      }
    }
  }
  rec->ComponentIndex = Index;
  rec->ControlClass = ClassName;
  return rec;
}

void TDynSQLClass::AddDisplayDescriptors(std::int16_t Index) {
  auto* list = dynamic_cast<TListBox*>(Components(Index));
  if (!list || !MemoryGuard()) return;
  auto* rec = NewRecord<TDisplayDescriptor>();
  if (DisplayLast) DisplayLast->Next = rec;
  else DisplayFirst = rec;
  DisplayLast = rec;

  TStrings& items = list->Items();
  const String255 space(" ");
  for (int k = 0; k < items.Count(); ++k) {
    rec->ComponentIndex = Index;
    const String255 item(items.Strings(k));
    const String255 keyword = SplitBefore(item, space);
    const String255 value = SplitAfter(item, space);
    if (CompareText(keyword.str(), "Display") == 0) {
      rec->DisplayColumn = value;
    } else if (CompareText(keyword.str(), "DataGroup") == 0) {
      rec->DataGroup = Low16(StrToInt(value.str()));
    }
  }
  items.Clear();
}

// ---- callback descriptors ----

void TDynSQLClass::AddDescriptorProc(TDynDescriptorProc Proc, const String255& Command) {
  if (CompareText(Command.str(), "Destroy") == 0) FreeProcList();
  if (!Proc) return;
  auto* node = NewRecord<TDynProcNode>();
  node->Proc = Proc;
  if (ProcFirst) ProcLast->Next = node;
  else ProcFirst = node;
  ProcLast = node;
}

void TDynSQLClass::FetchDynDescriptors(const String255& Command) {
  FreeDynList();
  // The procedures are taken before any of them runs, so that a callback
  // which (against the rules) changes the callback list cannot pull a node
  // away from under the walk.
  std::vector<TDynDescriptorProc> procs;
  for (TDynProcNode* n = ProcFirst; n; n = n->Next) procs.push_back(n->Proc);

  for (TDynDescriptorProc proc : procs) {
    if (!MemoryGuard()) continue;
    std::unique_ptr<TDynDescriptor> owned(NewRecord<TDynDescriptor>());
    // The callback gets a variable of its own that designates the record;
    // should it change the variable, the framework still keeps (and later
    // releases) the record it made.
    TDynDescriptor* handed = owned.get();
    proc(handed, Command);
    if (CompareText(owned->Option.str(), "DeleteMe") == 0) continue;

    TDynDescriptor* rec = owned.release();
    if (!GetDynFirst()) SetDynFirst(rec);
    else GetDynLast()->Next = rec;
    SetDynLast(rec);

    rec->DataType = UpperCase(rec->DataType.str());
    rec->KeyFlag = UpperCase(rec->KeyFlag.str());
    const int at = Registry ? Registry->IndexOf(UpperCase(rec->ControlName.str())) : -1;
    if (at < 0) continue;
    const auto* entry = dynamic_cast<const TComponentEntry*>(Registry->Objects(at));
    if (!entry) continue;
    rec->ComponentIndex = entry->ComponentIndex;
    rec->ControlClass = entry->ControlClass;
    if (rec->Value.empty()) rec->Value = GetControlText(rec->ComponentIndex);
  }
  if (!descriptorsChecked_) {
    descriptorsChecked_ = true;
    CheckDescriptors();
    // The callbacks have told the columns for the first time.
    NameUnnamedBoxes(*this);
  }
}

// ---- clearing and the buttons ----

void TDynSQLClass::ClearControls(const String255& Command) {
  if (BuildMode == "ParmBuild") {
    for (TParmDescriptor* p = GetParmFirst(); p; p = p->Next) ClearControl(Command, p->ComponentIndex);
  } else if (BuildMode == "DynBuild") {
    const bool clearing = CompareText(Command.str(), "Clear") == 0;
    for (TDynDescriptor* d = GetDynFirst(); d; d = d->Next) {
      if (clearing && CompareText(d->Option.str(), "NoClear") == 0) continue;
      ClearControl(Command, d->ComponentIndex);
    }
  }
}

void TDynSQLClass::ClearControl(const String255& Command, std::int16_t ComponentIndex) {
  TComponent* x = Components(ComponentIndex);
  if (Command != "Clear") return;
  if (auto* edit = dynamic_cast<TEdit*>(x)) edit->Clear();
  else if (auto* memo = dynamic_cast<TMemo*>(x)) memo->Clear();
  else if (auto* query = dynamic_cast<TQuery*>(x)) query->SQL().Clear();
}

TButton* TDynSQLClass::ReferencedButton(const TButtonRef* ref) const {
  if (!ref) return nullptr;
  return dynamic_cast<TButton*>(Components(ref->ComponentIndex));
}

bool TDynSQLClass::InNewRowMode() const {
  if (TButton* newCancel = ReferencedButton(NewCancelButton)) return newCancel->Caption() != "&New";
  if (TButton* addUpdate = ReferencedButton(AddUpdateButton)) return addUpdate->Caption() != "&Update";
  if (TButton* del = ReferencedButton(DeleteButton)) return !del->Enabled();
  return false;
}

void TDynSQLClass::ToggleNewCancel(TObject* /*Sender*/) {
  // The mode decides the direction (InNewRowMode: the live caption of
  // New/Cancel, or for a form without that button the Add/Update caption,
  // and without that one too the Delete button's state). A missing button
  // is passed over; with none of the three nothing switches. The refresh
  // and the clearing run either way, so the controls are always left empty.
  TButton* newCancel = ReferencedButton(NewCancelButton);
  TButton* addUpdate = ReferencedButton(AddUpdateButton);
  TButton* del = ReferencedButton(DeleteButton);
  if (newCancel || addUpdate || del) {
    const bool enterNewRow = !InNewRowMode();
    if (newCancel) newCancel->SetCaption(enterNewRow ? "Canc&el" : "&New");
    if (addUpdate) addUpdate->SetCaption(enterNewRow ? "&Add" : "&Update");
    if (del) del->SetEnabled(!enterNewRow);
  }

  if (BuildMode == "DynBuild") {
    CallReason = "CalledByClear";
    try {
      FetchDynDescriptors("Insert");
    } catch (...) {
      CallReason.Clear();
      throw;
    }
    CallReason.Clear();
  }
  ClearControls("Clear");
}
