#include "TableEditor.h"

#include <algorithm>
#include <exception>
#include <regex>
#include <string_view>

#include "RecordEditor.h"
#include "platform/Translate.h"

// The list is patched with the display column's text only if the shared
// steps find the editor's own ListedField (they else take the third field).
static_assert(requires(TTableEditor& form) { form.ListedField(); });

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

// A default as the grey text of a new row's box: a quoted literal
// without its quotes and casts ('draft'::character varying: draft), any
// other expression as the database writes it (now()).
std::string DefaultShown(std::string d) {
  static const std::regex cast("::[A-Za-z_][A-Za-z0-9_ ]*(\\[\\])?$");
  for (std::smatch m; std::regex_search(d, m, cast);) d = d.substr(0, static_cast<std::size_t>(m.position(0)));
  if (d.size() >= 2 && d.front() == '(' && d.back() == ')') d = d.substr(1, d.size() - 2);
  if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'') {
    std::string text;
    for (std::size_t i = 1; i + 1 < d.size(); ++i) {
      text += d[i];
      if (d[i] == '\'' && d[i + 1] == '\'') ++i;
    }
    return text;
  }
  return d;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// True for a calendar date of ISO 8601, YYYY-MM-DD.
bool IsIsoDate(const std::string& s) {
  static const std::regex form("(\\d{4})-(\\d{2})-(\\d{2})");
  std::smatch m;
  if (!std::regex_match(s, m, form)) return false;
  const int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return false;
  return d <= days[mo - 1] + (mo == 2 && LeapYear(y) ? 1 : 0);
}

// True for a time of day of ISO 8601: HH:MM, HH:MM:SS, HH:MM:SS.fff.
bool IsIsoTime(const std::string& s) {
  static const std::regex form("(\\d{2}):(\\d{2})(:(\\d{2})(\\.\\d+)?)?");
  std::smatch m;
  if (!std::regex_match(s, m, form)) return false;
  return std::stoi(m[1]) < 24 && std::stoi(m[2]) < 60 && (!m[4].matched || std::stoi(m[4]) < 60);
}

// True for a date and time of ISO 8601: a date, a space or T and a time,
// then optionally Z or an offset; a date alone too.
bool IsIsoDateTime(const std::string& s) {
  if (s.size() <= 10) return IsIsoDate(s);
  if (!IsIsoDate(s.substr(0, 10)) || (s[10] != ' ' && s[10] != 'T')) return false;
  std::string time = s.substr(11);
  static const std::regex zone("(Z|[+-]\\d{2}(:?\\d{2})?)$");
  std::smatch m;
  if (std::regex_search(time, m, zone)) time = time.substr(0, static_cast<std::size_t>(m.position(0)));
  return IsIsoTime(time);
}

// The ISO 8601 form that a column whose type the database does not check
// (SQLite) is declared to hold: "date", "time", "date and time", or "".
std::string DeclaredTimeForm(const TColumnSchema& c) {
  if (c.TypeChecked || c.Kind != TColumnKind::DateTime) return "";
  std::string t = UpperCase(c.TypeName);
  t = t.substr(0, t.find('('));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t == "DATE") return "date";
  if (t == "TIME") return "time";
  if (t == "DATETIME" || t == "TIMESTAMP") return "date and time";
  return "";
}

// The decimals of a number literal, trailing zeros aside; -1 for none.
int DecimalsOf(const std::string& value) {
  const std::size_t point = value.find('.');
  if (point == std::string::npos) return 0;
  std::size_t end = value.find_first_of("eE", point);
  if (end == std::string::npos) end = value.size();
  std::string digits = value.substr(point + 1, end - point - 1);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return static_cast<int>(digits.size());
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
    if (auto* box = dynamic_cast<TControl*>(Components(d->ComponentIndex))) {
      const String255 name = d->ColumnName;
      columns_.push_back({box, FieldOf(name.str()), d->KeyFlag == "P", SplitAfter(name, ".").str(), {}, false, false,
                          CompareText(d->KeyGen.str(), "MaxPlusOne") == 0});
      table_ = SplitBefore(name, ".").str();
    }
    keyed_ = keyed_ || d->KeyFlag == "P";
  }
  DescribeColumns();
  ready_ = true;
  try {
    std::vector<std::pair<TControl*, std::string>> named;
    for (const ColumnBox& c : columns_) named.emplace_back(c.box, c.field);
    finders_.Attach(*this, *FillListBox, named, displayField_);
  } catch (const EDesignError& e) {
    DesignFault(*this, ExceptionText(e));
  }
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
    finders_.Listed(items.Count());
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
  finders_.Listed(items.Count());
  RecordEditor::SelectListedRow(*this);
}

TQuery* TTableEditor::StatementQuery() const {
  for (const TParmDescriptor* d = GetParmFirst(); d; d = d->Next)
    if (d->ControlClass == "TQuery" && d->ComponentIndex >= 0 && d->ComponentIndex < ComponentCount())
      if (auto* q = dynamic_cast<TQuery*>(Components(d->ComponentIndex))) return q;
  return nullptr;
}

const TTableEditor::ColumnBox* TTableEditor::BoxOf(int componentIndex) const {
  for (const ColumnBox& c : columns_)
    if (componentIndex >= 0 && componentIndex < ComponentCount() && Components(componentIndex) == c.box) return &c;
  return nullptr;
}

void TTableEditor::DescribeColumns() {
  canInsert_ = true;
  canUpdate_ = keyed_;
  canDelete_ = keyed_;
  // The statement query's database, as the framework's checks read it.
  TQuery* statements = StatementQuery();
  TDatabase* db = statements ? TDatabase::Find(statements->DatabaseName()) : nullptr;
  if (!db || !db->Connected() || table_.empty()) return;
  TTableSchema schema;
  try {
    schema = db->TableSchema(table_);
  } catch (const EDatabaseError&) {
    return;  // the descriptors' check has said so
  }
  canInsert_ = schema.Insertable;
  canUpdate_ = canUpdate_ && schema.Updatable;
  canDelete_ = canDelete_ && schema.Deletable;
  bool setsAColumn = false;
  for (ColumnBox& c : columns_) {
    const TColumnSchema* column = schema.FindColumn(c.written);
    if (column) {
      c.schema = *column;
      c.described = true;
      c.numbered = column->Generated && !column->Key ? column->ReadOnly : column->Generated;
    }
    if (!c.key && !c.numbered && !(column && column->ReadOnly)) setsAColumn = true;
    auto* edit = dynamic_cast<TEdit*>(c.box);
    if (!edit || !column) continue;
    // Typing stops at the column's width, a pasted text stays whole for
    // the check to refuse; the box says its width.
    if (column->Kind == TColumnKind::Text && column->Width > 0) {
      edit->SetLimitTypingOnly(true);
      edit->SetToolTip(TrArgs(Tr("TableEditor", "%1 holds up to %2 characters."),
                              {column->Name, std::to_string(column->Width)}));
      edit->OnFull = [this, name = column->Name, width = column->Width](TEdit&) {
        SetStatusText(TrArgs(Tr("TableEditor", "%1 holds up to %2 characters."), {name, std::to_string(width)}));
      };
    }
    if (c.numbered) {
      edit->SetReadOnly(true);
      edit->SetTabStop(false);
    }
  }
  // A table whose columns are all key has nothing to update.
  canUpdate_ = canUpdate_ && setsAColumn;
}

void TTableEditor::StartNewRow() {
  for (const ColumnBox& c : columns_) {
    auto* edit = dynamic_cast<TEdit*>(c.box);
    if (!edit || !c.described) continue;
    const TColumnSchema& s = c.schema;
    edit->SetNull();
    edit->SetPlaceholder(c.numbered || s.Generated       ? Tr("TableEditor", "numbered by the database")
                         : c.maxPlusOne                  ? Tr("TableEditor", "the largest plus one")
                         : s.HasDefault                  ? DefaultShown(s.Default)
                         : s.TriggerFilled && s.NotNull ? Tr("TableEditor", "filled by the database")
                                                         : std::string("NULL"));
    edit->SetAllowNull(!c.numbered);
  }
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
    if (!c.box) continue;
    auto* edit = dynamic_cast<TEdit*>(c.box);
    if (edit && c.described) {
      // A NULL is told from the empty text; a column that takes NULL can
      // be set to it.
      edit->SetPlaceholder("NULL");
      edit->SetAllowNull(!c.schema.NotNull && !c.key && !c.numbered);
      if (field && field->IsNull()) edit->SetNull();
      else edit->SetText(value);
    } else {
      SetText(*c.box, value);
    }
    // The framework reads at most 255 characters of a box.
    if (const std::size_t length = CharCount(value); length > 255) cut_.push_back({c, length});
  }
}

void TTableEditor::EnableButtons() {
  const bool adding = KindOfCaption(AddUpdate->Caption()) == TStatementKind::Insert;
  AddUpdate->SetEnabled(adding ? canInsert_ : canUpdate_);
  NewCancel->SetEnabled(canInsert_ || InNewRowMode());
  if (Delete) Delete->SetEnabled(canDelete_ && !InNewRowMode());
  for (const ColumnBox& c : columns_)
    if (auto* edit = dynamic_cast<TEdit*>(c.box); edit && c.key && !c.numbered) edit->SetReadOnly(!InNewRowMode());
  finders_.EnableForMode(InNewRowMode());
}

void TTableEditor::NewCancelClick(TObject* Sender) {
  RequireCreated("NewCancelClick");
  cut_.clear();
  finders_.ApplyPendingFilter();
  RecordEditor::NewCancel(*this, Sender, FirstBox());
  if (InNewRowMode()) StartNewRow();
  EnableButtons();
}

bool TTableEditor::ExecAddUpdate(TObject* Sender, const String255& Caption) {
  // An UPDATE sets only the columns whose boxes were changed: a cut value
  // left as shown stays as stored. A cut key would name no row.
  const auto changedCut = std::find_if(cut_.begin(), cut_.end(), [](const CutValue& cut) {
    const auto* edit = dynamic_cast<const TEdit*>(cut.column.box);
    const auto* memo = dynamic_cast<const TMemo*>(cut.column.box);
    return cut.column.key || (edit && edit->Modified()) || (memo && memo->Modified());
  });
  if (KindOfCaption(Caption) == TStatementKind::Update && changedCut != cut_.end()) {
    const CutValue& cut = *changedCut;
    MessageDlg(TrArgs(Tr("TableEditor", "%1 holds %2 characters, more than the 255 that its box shows. An "
                                        "update would cut it, so the row was not changed."),
                      {cut.column.field, std::to_string(cut.length)}),
               mtError, {mbOK}, 0);
    cut.column.box->SetFocus();
    return false;
  }
  const TStatementKind kind = KindOfCaption(Caption);
  if (kind == TStatementKind::Update) {
    bool changed = false;
    for (const ColumnBox& c : columns_)
      if (auto* edit = dynamic_cast<TEdit*>(c.box); edit && !c.key) changed = changed || edit->Modified();
    if (!changed && ready_) {
      SetStatusText(Tr("TableEditor", "Nothing to update: no box was changed."));
      return false;
    }
  }
  if (!finders_.KeysKnown()) return false;
  if (!CheckValues(kind)) return false;
  const std::vector<std::string> keyFields = RecordEditor::KeyFields(*this);
  std::vector<std::string> key;
  for (const ColumnBox& c : columns_)
    if (c.key) key.push_back(dynamic_cast<TEdit*>(c.box) ? dynamic_cast<TEdit*>(c.box)->Text() : "");
  insertKey_.clear();
  added_ = false;
  if (!TDynSQLClass::ExecAddUpdate(Sender, Caption)) return false;
  // The list is read next: with the filter typed meanwhile.
  finders_.ApplyPendingFilter();
  if (kind == TStatementKind::Update) {
    // The list, read again, keeps the updated row selected.
    KeptListRow = {keyFields, key};
    SetStatusText("");
    return true;
  }
  added_ = true;
  // The key that the database gave back, else the one that was typed, else
  // (an empty table's first row) the 1 of the fallback insert.
  const TQuery* statements = StatementQuery();
  std::vector<std::string> stored;
  if (statements && statements->ReturnedRow()) {
    for (const auto& v : *statements->ReturnedRow()) stored.push_back(v.value_or(""));
  } else {
    stored = typedKey_;
  }
  if (!keyFields.empty() && stored.size() == keyFields.size()) {
    KeptListRow = {keyFields, stored};
    std::string said;
    for (std::size_t i = 0; i < stored.size(); ++i)
      said += (i ? ", " : "") + keyFields[i] + " = " + stored[i];
    SetStatusText(TrArgs(Tr("TableEditor", "Added the row %1."), {said}));
  } else {
    SetStatusText(Tr("TableEditor", "Added the row."));
  }
  return true;
}

bool TTableEditor::CheckValues(TStatementKind kind) {
  for (const ColumnBox& c : columns_) {
    auto* edit = dynamic_cast<TEdit*>(c.box);
    if (!edit || !c.described || c.numbered || edit->IsNull()) continue;
    if (kind == TStatementKind::Update && !c.key && !edit->Modified()) continue;
    const std::string value = edit->Text();
    if (value.empty()) continue;
    const TColumnSchema& s = c.schema;
    std::string fault;
    const std::string form = DeclaredTimeForm(s);
    if (form == "date" && !IsIsoDate(value))
      fault = TrArgs(Tr("TableEditor", "%1 takes a date as YYYY-MM-DD, and \"%2\" is not one."), {s.Name, value});
    else if (form == "time" && !IsIsoTime(value))
      fault = TrArgs(Tr("TableEditor", "%1 takes a time of day as HH:MM or HH:MM:SS, and \"%2\" is not one."),
                     {s.Name, value});
    else if (form == "date and time" && !IsIsoDateTime(value))
      fault = TrArgs(Tr("TableEditor", "%1 takes a date and time as YYYY-MM-DD HH:MM:SS, and \"%2\" is not one."),
                     {s.Name, value});
    else if (s.Kind == TColumnKind::Decimal && s.Scale >= 0 && IsSqlNumberLiteral(value, true) &&
             DecimalsOf(value) > s.Scale)
      fault = TrArgs(Tr("TableEditor", "%1 keeps %2 decimals, and %3 has more: it would be rounded."),
                     {s.Name, std::to_string(s.Scale), value});
    else if (s.Kind == TColumnKind::Text && s.Width > 0 && CharCount(value) > static_cast<std::size_t>(s.Width))
      fault = TrArgs(Tr("TableEditor", "%1 holds up to %2 characters, and the text has %3: it would be cut."),
                     {s.Name, std::to_string(s.Width), std::to_string(CharCount(value))});
    if (fault.empty()) continue;
    MessageDlg(fault, mtError, {mbOK}, 0);
    c.box->SetFocus();
    return false;
  }
  return true;
}

void TTableEditor::AdjustCollected(TStatementKind kind, TStatementColumns& collected) {
  if (!ready_) return;
  if (kind == TStatementKind::Insert) {
    insertKey_.clear();
    typedKey_.clear();
  }
  for (TColumnValue& v : collected.Columns) {
    const ColumnBox* c = BoxOf(v.ComponentIndex);
    auto* edit = c ? dynamic_cast<TEdit*>(c->box) : nullptr;
    if (!c || !edit || !c->described) continue;
    const TColumnSchema& s = c->schema;
    const bool null = edit->IsNull();
    // A text box that is empty and not at NULL holds the empty text.
    v.EmptyText = !null && s.Kind == TColumnKind::Text;
    if (kind == TStatementKind::Insert) {
      if (c->numbered || (null && s.HasDefault && !v.Generated)) v.Omitted = true;
      if (c->key) {
        insertKey_.push_back(v.Column);
        typedKey_.push_back(v.Generated ? "1" : v.Value);
      }
    } else if (kind == TStatementKind::Update && !c->key && (!edit->Modified() || c->numbered || s.ReadOnly)) {
      v.Omitted = true;
    }
  }
  if (kind == TStatementKind::Insert && !canInsert_) insertKey_.clear();
}

void TTableEditor::AdjustBuilt(TStatementKind kind, TBuiltStatement& built) {
  if (!ready_ || kind != TStatementKind::Insert) return;
  if (built.Lists.ColumnList.empty()) {
    // Every column is the database's to fill.
    const std::size_t paren = built.Statement.find('(');
    built.Statement = built.Statement.substr(0, paren) + " DEFAULT VALUES";
  }
  if (insertKey_.empty()) return;
  std::string returning;
  for (const std::string& k : insertKey_) returning += (returning.empty() ? "" : ", ") + k;
  built.Statement += " RETURNING " + returning;
}

void TTableEditor::StatementFailed(const std::string& errorText) {
  // The column as PostgreSQL names it (column "x", Key (x)=, Key (x, y)=,
  // a constraint "t_x_check" named after it) or SQLite ("constraint
  // failed: t.x"): the first one that the message names.
  auto identifierChar = [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  };
  const ColumnBox* named = nullptr;
  std::size_t first = std::string::npos;
  for (const ColumnBox& c : columns_) {
    if (!c.described) continue;
    const std::string& n = c.schema.Name;
    for (const std::string& form : {"column \"" + n + "\"", "(" + n + ")", "(" + n + ",", "." + n, "_" + n + "_"}) {
      for (std::size_t at = errorText.find(form); at != std::string::npos && at < first;
           at = errorText.find(form, at + 1)) {
        // ".x" ends where the name does, not inside a longer one.
        const std::size_t after = at + form.size();
        if (form.front() == '.' && after < errorText.size() && identifierChar(errorText[after])) continue;
        first = at;
        named = &c;
      }
    }
  }
  if (named) named->box->SetFocus();
}

void TTableEditor::AddUpdateClick(TObject* Sender) {
  RequireCreated("AddUpdateClick");
  added_ = false;
  RecordEditor::AddUpdate(*this, Sender, FirstBox());
  // After an Add the base form has emptied the boxes for the next row.
  if (added_ && InNewRowMode()) StartNewRow();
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
