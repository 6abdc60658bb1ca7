#include "TableEditor.h"

#include <exception>
#include <string_view>

#include "RecordEditor.h"
#include "platform/Translate.h"

TTableEditor* TableEditor = nullptr;

namespace {

bool IsStatementKind(const std::string& line) {
  return CompareText(line, "Insert") == 0 || CompareText(line, "Update") == 0 ||
         CompareText(line, "Delete") == 0;
}

// The column of "TABLE.COLUMN" as a field name: without its quotes.
std::string FieldOf(const std::string& columnName) {
  const std::size_t dot = columnName.find('.');
  return IdentifierText(dot == std::string::npos ? columnName : columnName.substr(dot + 1));
}

// What is wrong with a column text for this form, or "": it needs a group
// number, a TABLE.COLUMN and a type letter.
std::string ColumnTextFault(const std::string& text) {
  const std::size_t first = text.find(' ');
  int group = 0;
  if (first == std::string::npos || !TryStrToInt(text.substr(0, first), group))
    return "its text \"" + text + "\" does not start with a group number and a space";
  const std::size_t second = text.find(' ', first + 1);
  const std::string name = text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                              : second - first - 1);
  if (name.empty() || name.find('.') == std::string::npos || name.front() == '.' || name.back() == '.')
    return "its text \"" + text + "\" names no TABLE.COLUMN after the group number";
  if (second == std::string::npos || second + 1 >= text.size() || text[second + 1] == ' ')
    return "its text \"" + text + "\" has no type letter after " + name;
  return "";
}

}  // namespace

TTableEditor::TTableEditor(TComponent* owner, const std::string& designResource)
    : TDynSQLClass(owner, designResource) {
  RegisterHandler("FormCreate", &TTableEditor::FormCreate);
  RegisterHandler("DeleteClick", &TTableEditor::DeleteClick);
  RegisterHandler("NewCancelClick", &TTableEditor::NewCancelClick);
  RegisterHandler("AddUpdateClick", &TTableEditor::AddUpdateClick);
  RegisterHandler("ListBox1Click", &TTableEditor::ListBox1Click);
  RegisterHandler("FillListBoxAfterOpen", &TTableEditor::FillListBoxAfterOpen);
  RecordEditor::TakeEscape(*this);
  // A window that its creation handler could not set up is not opened.
  RefuseCreateFaults();
}

void TTableEditor::DesignFault(const TComponent& at, const std::string& what) const {
  DesignFault(at, DesignLine(at), what);
}

void TTableEditor::DesignFault(const TComponent& at, int line, const std::string& what) const {
  const std::string name = at.Name().empty() ? "" : at.Name() + ": ";
  // A component's own message may name it already ("FillListBox: field ...").
  const bool named = !name.empty() && what.compare(0, name.size(), name) == 0;
  throw EDesignError(DesignResource() + ", line " + std::to_string(line) + ": " + (named ? "" : name) + what);
}

bool TTableEditor::NamesTheDesignLine(const std::exception& fault) const {
  const std::string prefix = DesignResource() + ", line ";
  return dynamic_cast<const EDesignError*>(&fault) && std::string_view(fault.what()).substr(0, prefix.size()) == prefix;
}

void TTableEditor::LoadingFault(const TComponent& at, int line, const std::exception& fault) {
  if (!NamesTheDesignLine(fault)) DesignFault(at, line, ExceptionText(fault));
}

void TTableEditor::RequireCreated(const char* handler) const {
  if (!ready_)
    throw EDesignError(std::string(handler) +
                       " runs here while the form loads, before its creation handler has set it up; name "
                       "it for an event that comes later");
}

void TTableEditor::CheckListItems(TListBox& list) const {
  TStrings& items = list.Items();
  if (items.Count() == 0)
    DesignFault(list, "a list box without items; the form reads the first item of each list box");
  // The framework reads the items of a list box whose first item is not
  // empty (InitDynSQL), the text after the first space as a "DataGroup"
  // number.
  if (items.Strings(0).empty()) return;
  const String255 space(" ");
  for (int k = 0; k < items.Count(); ++k) {
    const String255 item(items.Strings(k));
    int group = 0;
    if (CompareText(SplitBefore(item, space).str(), "DataGroup") == 0 &&
        !TryStrToInt(SplitAfter(item, space).str(), group))
      DesignFault(list, "its item \"" + items.Strings(k) + "\" does not give a group number after DataGroup");
  }
}

void TTableEditor::Loaded() {
  TDynSQLClass::Loaded();
  bool hasColumn = false;
  bool hasStatementQuery = false;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    std::string text;
    if (auto* edit = dynamic_cast<TEdit*>(c)) text = edit->Text();
    else if (auto* memo = dynamic_cast<TMemo*>(c)) text = memo->Lines().Count() ? memo->Lines().Strings(0) : "";
    if (Is<TEdit>(c) || Is<TMemo>(c)) {
      if (text.empty()) continue;
      if (const std::string fault = ColumnTextFault(text); !fault.empty()) DesignFault(*c, fault);
      hasColumn = true;
    } else if (auto* list = dynamic_cast<TListBox*>(c)) {
      CheckListItems(*list);
      bool display = false;
      for (int k = 0; k < list->Items().Count(); ++k)
        display = display || CompareText(list->Items().Strings(k).substr(0, 8), "Display ") == 0;
      if (!display) continue;
      if (ListBox1) DesignFault(*c, "a second list box with a \"Display\" item; the form has one list");
      if (list->Items().Strings(0).empty())
        DesignFault(*c, "the first item is empty, so the form would not read the others");
      ListBox1 = list;
    } else if (auto* query = dynamic_cast<TQuery*>(c)) {
      TStrings& sql = query->SQL();
      if (sql.Count() == 0 || sql.Text().find_first_not_of(" \n\t") == std::string::npos)
        DesignFault(*c, "a query without SQL: the list query needs a statement, the other one the "
                        "statement kinds (\"INSERT\", \"UPDATE\", \"DELETE\")");
      if (IsStatementKind(sql.Strings(0))) {
        hasStatementQuery = true;
        continue;
      }
      if (FillListBox) DesignFault(*c, "a second list query; the form lists the rows of one");
      FillListBox = query;
    }
  }
  if (!ListBox1) DesignFault(*this, "no list box has a \"Display TABLE.COLUMN\" item");
  if (!FillListBox) DesignFault(*this, "no list query gives the rows to list");
  if (!hasStatementQuery)
    DesignFault(*this, "no query lists the statement kinds (\"INSERT\", \"UPDATE\", \"DELETE\")");
  if (!hasColumn) DesignFault(*this, "no edit box or memo describes a column");
  CheckListedColumn();
  // The framework finds its buttons by these names, exactly.
  auto button = [this](const char* name, bool required) -> TButton* {
    TComponent* c = FindComponent(name);
    auto* b = dynamic_cast<TButton*>(c);
    if ((c && (!b || c->Name() != name)) || (!c && required))
      DesignFault(c ? *c : static_cast<TComponent&>(*this),
                  std::string("the form needs a button named ") + name);
    return b;
  };
  NewCancel = button("NewCancel", true);
  AddUpdate = button("AddUpdate", true);
  Delete = button("Delete", false);
}

void TTableEditor::CheckListedColumn() {
  // The list shows the column of its last "Display" item, read as the
  // framework reads it (InitDynSQL): the text after the first space.
  const String255 space(" ");
  TStrings& items = ListBox1->Items();
  std::string item;
  std::string column;
  for (int k = 0; k < items.Count(); ++k) {
    const String255 text(items.Strings(k));
    if (CompareText(SplitBefore(text, space).str(), "Display") != 0) continue;
    item = items.Strings(k);
    column = SplitAfter(text, space).str();
  }
  displayField_ = FieldOf(column);
  if (displayField_.empty()) DesignFault(*ListBox1, "its item \"" + item + "\" names no column to list");
  // Persistent fields, or the result of a query that the design opens,
  // are what the list query gives.
  if (FillListBox->FieldCount() > 0 && !FillListBox->FindField(displayField_))
    DesignFault(*ListBox1, "its item \"" + item + "\" lists " + displayField_ + ", which the list query " +
                               FillListBox->Name() + " does not give");
}

void TTableEditor::FormCreate(TObject* Sender) {
  SetBuildMode("ParmBuild");
  // Turns the design-time texts into descriptors, empties the controls and
  // checks the descriptors against the table. The loaded step has checked
  // what the scan reads; what it still finds is the design's.
  try {
    InitDynSQL(Sender);
  } catch (const std::exception& e) {
    if (NamesTheDesignLine(e)) throw;
    DesignFault(*this, ExceptionText(e));
  }
  columns_.clear();
  keyed_ = false;
  for (const TParmDescriptor* d = GetParmFirst(); d; d = d->Next) {
    if (d->ControlClass == "TQuery") continue;
    if (auto* box = dynamic_cast<TControl*>(Components(d->ComponentIndex)))
      columns_.push_back({box, FieldOf(d->ColumnName.str()), d->KeyFlag == "P"});
    keyed_ = keyed_ || d->KeyFlag == "P";
  }
  ready_ = true;
  EnableButtons();
  RecordEditor::KeepListCurrent(*this);
  FillListBox->Close();
  // The first listing: a list query that does not open is the design's
  // fault, as the form has nothing to show.
  try {
    FillListBox->Open();
  } catch (const std::exception& e) {
    if (NamesTheDesignLine(e)) throw;
    DesignFault(*FillListBox, ExceptionText(e));
  }
}

void TTableEditor::FillListBoxAfterOpen(TObject*) {
  // A list query that is active in the design opens before the creation
  // handler has found the columns; that handler opens it again.
  if (!ready_) return;
  TStrings& items = ListBox1->Items();
  // After a patch the lines have followed each step (RecordEditor::PatchList).
  if (FillListBox->RowsPatched()) {
    RecordEditor::SelectListedRow(*this);
    return;
  }
  items.Clear();
  TField* display = FillListBox->FindField(displayField_);
  std::string missing = display ? "" : displayField_;
  const TComponent* firstMissing = display ? nullptr : ListBox1;
  for (const ColumnBox& c : columns_) {
    if (FillListBox->FindField(c.field)) continue;
    missing += (missing.empty() ? "" : ", ") + c.field;
    if (!firstMissing) firstMissing = c.box;
  }
  if (firstMissing) {
    // The first listing names the list box or the box whose column the
    // design describes; later ones say only what the query lacks.
    if (!listed_) DesignFault(*firstMissing, "the list query " + FillListBox->Name() + " gives no field " + missing);
    throw EDatabaseError(FillListBox->Name() + ": the list query gives no field " + missing);
  }
  listed_ = true;

  for (FillListBox->First(); !FillListBox->Eof(); FillListBox->Next()) items.Add(display->AsString());
  RecordEditor::SelectListedRow(*this);
}

void TTableEditor::SetText(TControl& box, const std::string& text) {
  if (auto* edit = dynamic_cast<TEdit*>(&box)) edit->SetText(text);
  else if (auto* memo = dynamic_cast<TMemo*>(&box)) memo->SetText(text);
}

void TTableEditor::ListBox1Click(TObject*) {
  RequireCreated("ListBox1Click");
  const int position = ListBox1->ItemIndex();
  ClearControls("Clear");
  cut_.clear();
  FillListBox->First();
  FillListBox->MoveBy(position);
  // Fields are found afresh: those of a closed query are gone.
  for (const ColumnBox& c : columns_) {
    TField* field = FillListBox->FindField(c.field);
    const std::string value = field ? field->AsString() : "";
    SetText(*c.box, value);
    // The framework reads at most 255 characters of a box.
    if (const std::size_t length = CharCount(value); length > 255) cut_.push_back({c, length});
  }
}

void TTableEditor::EnableButtons() {
  AddUpdate->SetEnabled(keyed_ || KindOfCaption(AddUpdate->Caption()) == TStatementKind::Insert);
  for (const ColumnBox& c : columns_)
    if (auto* edit = dynamic_cast<TEdit*>(c.box); edit && c.key) edit->SetReadOnly(!InNewRowMode());
}

void TTableEditor::NewCancelClick(TObject* Sender) {
  RequireCreated("NewCancelClick");
  cut_.clear();
  RecordEditor::NewCancel(*this, Sender, FirstBox());
  EnableButtons();
}

bool TTableEditor::ExecAddUpdate(TObject* Sender, const String255& Caption) {
  if (KindOfCaption(Caption) == TStatementKind::Update && !cut_.empty()) {
    const CutValue& cut = cut_.front();
    MessageDlg(TrArgs(Tr("TableEditor", "%1 holds %2 characters, more than the 255 that its box shows. An "
                                        "update would cut it, so the row was not changed."),
                      {cut.column.field, std::to_string(cut.length)}),
               mtError, {mbOK}, 0);
    cut.column.box->SetFocus();
    return false;
  }
  return TDynSQLClass::ExecAddUpdate(Sender, Caption);
}

void TTableEditor::AddUpdateClick(TObject* Sender) {
  RequireCreated("AddUpdateClick");
  RecordEditor::AddUpdate(*this, Sender, FirstBox());
}

void TTableEditor::DeleteClick(TObject* Sender) {
  RequireCreated("DeleteClick");
  RecordEditor::Delete(*this, Sender);
}

TControl& TTableEditor::FirstBox() const {
  for (const ColumnBox& c : columns_)
    if (c.box->TabStop()) return *c.box;
  return columns_.empty() ? static_cast<TControl&>(*ListBox1) : *columns_.front().box;
}
