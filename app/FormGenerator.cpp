#include "FormGenerator.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "EditorFinders.h"
#include "platform/Platform.h"
#include "platform/Translate.h"

namespace {

// What a column text can carry of a table.column name (ColumnName).
constexpr std::size_t kColumnTextName = 50;
// What an edit box carries.
constexpr int kBoxChars = 255;

// ---- the design's layout, in design pixels (120 per inch) ----
// The sample editors' measures: boxes 29 high every 40 pixels, labels 20
// high, buttons 89 by 33, the list 162 wide at the left.
constexpr int kMargin = 15;
constexpr int kTop = 14;
constexpr int kRow = 40;
constexpr int kBoxHeight = 29;
constexpr int kLabelHeight = 20;
constexpr int kListWidth = 180;
constexpr int kListMinHeight = 229;
constexpr int kButtonWidth = 89;
constexpr int kButtonHeight = 33;
constexpr int kGap = 7;
constexpr int kCharWidth = 9;  // an average character of the form's font

// The type letter that writes the kind's values as the column takes them.
const char* LetterOf(TColumnKind kind) {
  switch (kind) {
    case TColumnKind::Integer: return "I";
    case TColumnKind::Decimal: return "N";
    case TColumnKind::DateTime: return "D";
    case TColumnKind::Boolean: return "B";
    default: return "S";
  }
}

// A box's column text: "1 TABLE.COLUMN S", with the key flag and the
// generated key's option when they apply.
std::string ColumnText(const std::string& table, const std::string& column, TColumnKind kind, bool key,
                       bool generatedKey) {
  return "1 " + table + "." + column + " " + LetterOf(kind) + (key ? " P" : "") +
         (generatedKey ? " MaxPlusOne" : "");
}

int BoxWidth(const TColumnSchema& c) {
  switch (c.Kind) {
    case TColumnKind::Integer:
    case TColumnKind::Decimal: return 121;
    case TColumnKind::Boolean: return 80;
    case TColumnKind::DateTime: return 250;
    default:
      if (c.Width > 0) return std::clamp(c.Width * 6 + 20, 121, 330);
      return 330;
  }
}

// Why a column text cannot carry the name, or "".
std::string NameFault(const std::string& name) {
  if (name.find(' ') != std::string::npos) return Tr("FormGenerator", "has a space in its name");
  if (name.find('.') != std::string::npos) return Tr("FormGenerator", "has a dot in its name");
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return Tr("FormGenerator", "has a control character in its name");
  return "";
}

// A component name from a column name: the name itself where it is a plain
// identifier not yet taken (names ignore ASCII case), else a number.
std::string ComponentName(const std::string& prefix, const std::string& column, int number,
                          std::set<std::string>& taken) {
  const bool plain = !column.empty() && std::all_of(column.begin(), column.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  std::string name = prefix + column;
  if (!plain || name.size() > 63 || taken.count(UpperCase(name))) name = prefix + "Column" + std::to_string(number);
  taken.insert(UpperCase(name));
  return name;
}

// A name as a note shows it: control characters as "?", so that it stays
// on its line of the design's comment.
std::string Printable(std::string name) {
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return name;
}

// What the design's comment says of a column.
std::string Describe(const TColumnSchema& c, bool generatedKey) {
  const std::string kind = ColumnKindName(c.Kind);
  std::string d = c.TypeName.empty() ? kind : c.TypeName;
  if (CompareText(d, kind) != 0) d += " (" + kind + ")";
  if (c.Kind == TColumnKind::Text && c.Width > kBoxChars)
    d += "; its box carries " + std::to_string(kBoxChars) + " of its " + std::to_string(c.Width) +
         " characters (capped)";
  else if (c.Kind == TColumnKind::Text && c.Width <= 0)
    d += "; no width, its box carries " + std::to_string(kBoxChars) + " characters";
  if (c.Key) d += ", primary key";
  if (c.NotNull) d += ", NOT NULL";
  if (generatedKey) d += "; a new row gets its maximum plus one";
  else if (c.Generated) d += "; the database numbers it";
  else if (c.HasDefault) d += "; it has a default";
  return d;
}

std::string UniqueDatabaseName() {
  static std::atomic<int> counter{0};
  return "vornikp-new-form-" + std::to_string(++counter);
}

}  // namespace

// ---- the schema ----

TTableSchema FindEditorTable(TDatabase& db, const std::string& alias, const std::string& table) {
  try {
    return db.TableSchema(table);
  } catch (const EDatabaseError&) {
    // A name written as it is stored, capitals and all, names the table
    // exactly when quoted.
    if (IsQuotedIdentifier(table)) throw;
    // Quoted, a double quote in the name is written twice.
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string(2, c) : std::string(1, c);
    try {
      return db.TableSchema(quoted + "\"");
    } catch (const EDatabaseError&) {
      throw EDatabaseError(TrArgs(Tr("FormGenerator", "Database alias '%1' has no table %2"), {alias, table}));
    }
  }
}

// ---- the columns ----

TEditorPlan PlanEditorColumns(const TTableSchema& schema, const TNameWriter& writeName) {
  if (const std::string fault = NameFault(schema.Name); !fault.empty())
    throw Exception(TrArgs(Tr("FormGenerator", "The table %1 %2, which the editor's column texts cannot carry."),
                           {Printable(schema.Name), fault}));
  TEditorPlan plan;
  plan.table = schema.Name;
  plan.tableText = writeName(schema.Name);
  if (CharCount(plan.tableText) + 2 > kColumnTextName)
    throw Exception(TrArgs(Tr("FormGenerator", "The table name %1 is too long for the editor's column texts (%2 "
                                          "characters with the column's name)."),
                           {schema.Name, std::to_string(kColumnTextName)}));

  std::vector<std::string>& notes = plan.notes;
  const bool singleIntegerKey =
      schema.PrimaryKey.size() == 1 && schema.Columns[schema.PrimaryKey[0]].Kind == TColumnKind::Integer;
  plan.keyed = !schema.PrimaryKey.empty();
  for (const TColumnSchema& c : schema.Columns) {
    std::string fault = NameFault(c.Name);
    const std::string sqlName = writeName(c.Name);
    if (fault.empty() && c.Kind == TColumnKind::Binary)
      fault = TrArgs(Tr("FormGenerator", "holds binary data (%1), which an edit box cannot carry"), {c.TypeName});
    if (fault.empty() && c.ReadOnly) fault = Tr("FormGenerator", "is computed by the database, which takes no value for it");
    if (fault.empty() && CharCount(plan.tableText + "." + sqlName) > kColumnTextName)
      fault = TrArgs(Tr("FormGenerator", "has a name too long for a column text (%1 characters with the table's name)"),
                     {std::to_string(kColumnTextName)});
    if (!fault.empty()) {
      std::string note = TrArgs(Tr("FormGenerator", "The column %1 %2; the editor leaves it out."), {Printable(c.Name), fault});
      if (c.NotNull && !c.HasDefault && !c.Generated && !c.ReadOnly)
        note += Tr("FormGenerator", " Adding a row will fail, since the column needs a value.");
      notes.push_back(note);
      if (c.Key) plan.keyed = false;
      continue;
    }
    TEditorColumn column{c, sqlName, "", c.Name + ":"};
    // Max() of an empty table is NULL: a key that cannot be NULL refuses
    // it (the fallback insert then gives it 1) or, as SQLite's row id,
    // takes a fresh number; any other key would store it.
    column.generatedKey = c.Key && singleIntegerKey && (c.NotNull || c.Generated);
    if (c.Key && singleIntegerKey && !column.generatedKey)
      notes.push_back(TrArgs(Tr("FormGenerator", "The key %1 can take a NULL (it is not declared NOT NULL): a new row's key "
                                        "made as its maximum plus one would be stored empty on an empty table, so "
                                        "the editor leaves the key to the user, who types it for each new row."),
                             {c.Name}));
    column.text = ColumnText(plan.tableText, sqlName, c.Kind, c.Key, column.generatedKey);
    if (c.Kind == TColumnKind::Text && c.Width > kBoxChars)
      notes.push_back(TrArgs(Tr("FormGenerator", "The column %1 holds up to %2 characters; its box carries %3."),
                             {c.Name, std::to_string(c.Width), std::to_string(kBoxChars)}));
    plan.columns.push_back(std::move(column));
  }
  if (plan.columns.empty())
    throw Exception(TrArgs(Tr("FormGenerator", "No column of the table %1 can be carried by an edit box."), {schema.Name}));
  if (!plan.keyed) {
    // The key flags of the columns that are left stay off: they are not
    // the whole key, so a WHERE on them could reach other rows.
    for (TEditorColumn& c : plan.columns) {
      c.text = ColumnText(plan.tableText, c.sqlName, c.schema.Kind, false, false);
      c.generatedKey = false;
    }
    notes.push_back(schema.PrimaryKey.empty()
                        ? TrArgs(Tr("FormGenerator", "The table %1 has no primary key: the editor adds rows, but offers "
                                                "no Update and no Delete."),
                                 {schema.Name})
                        : TrArgs(Tr("FormGenerator", "The primary key of %1 is not wholly in the editor: it adds rows, but "
                                                "offers no Update and no Delete."),
                                 {schema.Name}));
  }
  return plan;
}

std::size_t ChooseListedColumn(const std::vector<TEditorColumn>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].schema.Kind == TColumnKind::Text) return i;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].schema.Key) return i;
  return 0;
}

// ---- the places ----

TEditorLayout LayOutEditor(const TEditorPlan& plan) {
  std::size_t captionChars = 0;
  int boxWidth = 0;
  for (const TEditorColumn& c : plan.columns) {
    captionChars = std::max(captionChars, CharCount(c.caption));
    boxWidth = std::max(boxWidth, BoxWidth(c.schema));
  }
  const int labelLeft = kMargin + kListWidth + 2 * kMargin;
  const int labelWidth = std::clamp(static_cast<int>(captionChars) * kCharWidth + 8, 60, 240);
  const int boxLeft = labelLeft + labelWidth + kGap;
  const int rows = static_cast<int>(plan.columns.size());
  const int rowsBottom = kTop + (rows - 1) * kRow + kBoxHeight;
  const int listHeight = std::max(kListMinHeight, rowsBottom - kTop);
  const int buttonTop = std::max(kTop + listHeight, rowsBottom) + 11;
  const int buttons = plan.keyed ? 3 : 2;
  const int buttonsWidth = buttons * kButtonWidth + (buttons - 1) * kGap;
  const int formWidth = std::max(boxLeft + boxWidth, labelLeft + buttonsWidth) + kMargin;
  const int formHeight = buttonTop + kButtonHeight + kMargin;

  TEditorLayout layout;
  layout.form = {40, 40, formWidth, formHeight};
  layout.list = {kMargin, kTop, kListWidth, listHeight};
  for (int i = 0; i < rows; ++i) {
    const int top = kTop + i * kRow;
    layout.labels.push_back({labelLeft, top + 6, labelWidth, kLabelHeight});
    layout.boxes.push_back({boxLeft, top, BoxWidth(plan.columns[static_cast<std::size_t>(i)].schema), kBoxHeight});
  }
  // The sample editors' order on the screen: New, Delete, Update.
  const int buttonsLeft = formWidth - kMargin - buttonsWidth;
  auto slot = [&](int n) -> TDesignRect {
    return {buttonsLeft + n * (kButtonWidth + kGap), buttonTop, kButtonWidth, kButtonHeight};
  };
  layout.newButton = slot(0);
  if (plan.keyed) layout.deleteButton = slot(1);
  layout.updateButton = slot(plan.keyed ? 2 : 1);
  PlaceFinders(plan, layout);
  return layout;
}

// ---- the text ----

namespace {

TDesignWriter& Place(TDesignWriter& w, const TDesignRect& r) { return w.Bounds(r.left, r.top, r.width, r.height); }

}  // namespace

std::string WriteEditorDesign(const std::string& alias, const TEditorPlan& plan, std::size_t listed,
                              const TEditorLayout& layout) {
  const std::string& table = plan.table;
  const std::string databaseName = "EDIT " + table;
  const TEditorColumn& display = plan.columns.at(listed);
  const int rows = static_cast<int>(plan.columns.size());

  TDesignWriter w;
  w.Comment("A record editor for the table " + table + " of the database alias " + alias + ",")
      .Comment("written by vornikp --new-form from the table's schema. Open it with")
      .Comment("vornikp --form FILE. Places are left, top, width, height in pixels at")
      .Comment("120 pixels per inch.")
      .Comment("")
      .Comment("Columns, in table order:");
  for (const TEditorColumn& c : plan.columns)
    w.Comment("  " + c.schema.Name + ": " + Describe(c.schema, c.generatedKey));
  for (const std::string& n : plan.notes) w.Comment(n);

  Place(w.Component("Editor", "TTableEditor").String("Caption", table + " (" + alias + ")"), layout.form)
      .String("Font.Name", "System")
      .Integer("Font.Height", -17)
      .Name("OnCreate", "FormCreate");
  WriteFilterBox(w, layout);
  Place(w.Component("ListBox1", "TListBox"), layout.list)
      .Boolean("Ctl3D", false)
      .Integer("ItemHeight", 20)
      .Boolean("Sorted", false)
      .Integer("TabOrder", 0)
      .Strings("Items", {"Display " + plan.tableText + "." + display.sqlName, "DataGroup 1"})
      .Name("OnClick", "ListBox1Click");
  int tabOrder = 1;
  for (int i = 0; i < rows; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const TEditorColumn& c = plan.columns[at];
    Place(w.Component("Label" + std::to_string(i + 1), "TLabel"), layout.labels.at(at)).String("Caption", c.caption);
    Place(w.Component("Edit" + std::to_string(i + 1), "TEdit"), layout.boxes.at(at)).Boolean("Ctl3D", false);
    // As in the sample editors, Tab passes a generated key by.
    if (c.generatedKey) w.Boolean("TabStop", false).Integer("TabOrder", rows + 3 + static_cast<int>(plan.lookups.size()));
    else w.Integer("TabOrder", tabOrder++);
    w.String("Text", c.text);
    WriteLookupBox(w, plan, layout, at, "Edit" + std::to_string(i + 1), tabOrder);
  }
  auto button = [&](const std::string& name, const std::string& caption, const TDesignRect& place, int order) {
    Place(w.Component(name, "TButton"), place)
        .String("Caption", caption)
        .Integer("TabOrder", order)
        .Name("OnClick", name + "Click");
  };
  // The sample editors' tab order: Delete, New, Update.
  button("NewCancel", "&New", layout.newButton, tabOrder + 1);
  if (plan.keyed) button("Delete", "&Delete", layout.deleteButton, tabOrder);
  button("AddUpdate", "&Update", layout.updateButton, tabOrder + 2);
  w.Component("DataSource1", "TDataSource").Name("DataSet", "FillListBox");
  w.Component("FillListBox", "TQuery")
      .String("DatabaseName", databaseName)
      .String("SQL", "select * from " + plan.tableText + " order by " + display.sqlName)
      .Boolean("Active", false)
      .Name("AfterOpen", "FillListBoxAfterOpen");
  std::set<std::string> taken;
  for (int i = 0; i < rows; ++i) {
    const TColumnSchema& c = plan.columns[static_cast<std::size_t>(i)].schema;
    const bool integer = c.Kind == TColumnKind::Integer;
    w.Component(ComponentName("FillListBox", c.Name, i + 1, taken), integer ? "TIntegerField" : "TStringField")
        .Name("DataSet", "FillListBox")
        .String("FieldName", c.Name);
    if (c.Kind == TColumnKind::Text && c.Width > 0) w.Integer("Size", c.Width);
  }
  w.Component("Query1", "TQuery")
      .String("DatabaseName", databaseName)
      .Strings("SQL", {"INSERT", "UPDATE", "DELETE"});
  w.Component("Database1", "TDatabase")
      .String("AliasName", alias)
      .String("DatabaseName", databaseName)
      .Boolean("LoginPrompt", false)
      .Boolean("Connected", true);
  return w.Text();
}

// ---- all of it ----

TGeneratedDesign GenerateEditorDesign(const std::string& alias, const std::string& table) {
  TDatabase db(nullptr);
  db.SetAliasName(alias);
  db.SetDatabaseName(UniqueDatabaseName());
  db.SetLoginPrompt(false);
  db.Open();
  const TTableSchema schema = FindEditorTable(db, alias, table);
  TEditorPlan plan = PlanEditorColumns(schema, [&db](const std::string& name) { return db.WriteIdentifier(name); });
  PlanLookups(db, alias, schema, plan);
  const std::size_t listed = ChooseListedColumn(plan.columns);
  const TEditorLayout layout = LayOutEditor(plan);
  std::string text = WriteEditorDesign(alias, plan, listed, layout);
  return {std::move(text), std::move(plan.notes)};
}
