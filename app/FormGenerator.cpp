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
constexpr int kListWidth = 180;  // the narrowest list, as the sample editors'
constexpr int kListMaxWidth = 360;
constexpr int kListCharWidth = 7;  // an average character of the list's items
constexpr int kListTextChars = 40;  // what a text without a width is listed at
constexpr int kListMinHeight = 229;
constexpr int kButtonWidth = 89;
constexpr int kButtonHeight = 33;
constexpr int kGap = 7;
constexpr int kCharWidth = 9;  // an average character of the form's font
// Below the buttons' margin, the room that the form's status line takes (a
// line of the form's font and 6 pixels below it), so that it covers none
// of them.
constexpr int kStatusRoom = 30;
// Of what the window grows wider than its design, the list takes this
// share (in percent) and the boxes the rest.
constexpr int kListShare = 40;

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

// An average character of a box's text, in design pixels, and what the
// box's frame and margins take.
constexpr int kBoxCharWidth = 10;
constexpr int kBoxFrame = 24;

int BoxWidth(const TColumnSchema& c) {
  // What the type's text form takes (an enum's labels, a uuid's 36
  // characters, which a narrower box would cut in the middle).
  if (c.TextWidth > 0 && !IsNumberKind(c.Kind))
    return std::clamp(c.TextWidth * kBoxCharWidth + kBoxFrame, 121, 400);
  switch (c.Kind) {
    case TColumnKind::Integer:
    case TColumnKind::Decimal:
      // A new row's key box says in grey how its value comes ("numbered
      // by the database", "the largest plus one").
      return c.Key || c.Generated ? 24 * 8 + kBoxFrame : 121;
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
  else if (c.HasDefault) d += "; its default: " + Printable(c.Default);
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
  // The column texts name the table without its schema: the bare name must
  // find the same table.
  if (!schema.Schema.empty() && !schema.ReachedByName)
    throw Exception(TrArgs(Tr("FormGenerator", "The table %1.%2 is not the one that the name %2 finds (the database "
                                               "looks elsewhere first), and the editor's column texts name a table "
                                               "without its schema. Put %1 first where the database looks for "
                                               "tables (PostgreSQL: the search_path of the alias's user)."),
                           {Printable(schema.Schema), Printable(schema.Name)}));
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
    // An identity that is always generated is shown: it may be the key.
    if (fault.empty() && c.ReadOnly && !c.Generated)
      fault = Tr("FormGenerator", "is computed by the database, which takes no value for it");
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
    // A key that the database numbers, or has a default for, is the
    // database's to make.
    column.generatedKey = c.Key && singleIntegerKey && c.NotNull && !c.Generated && !c.HasDefault;
    if (c.Key && singleIntegerKey && !c.NotNull && !c.Generated && !c.HasDefault)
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
  plan.insertable = schema.Insertable;
  plan.updatable = schema.Updatable;
  plan.deletable = schema.Deletable;
  if (schema.Kind == TRelationKind::View && !schema.Insertable && !schema.Updatable && !schema.Deletable)
    notes.push_back(TrArgs(Tr("FormGenerator", "%1 is a view that takes no changes: the editor shows its rows, and "
                                               "offers no New, Add, Update or Delete."),
                           {schema.Name}));
  else if (schema.Kind == TRelationKind::View && !schema.Insertable)
    notes.push_back(TrArgs(Tr("FormGenerator", "%1 is a view that takes no new rows: the editor offers no New or Add."),
                           {schema.Name}));
  bool setsAColumn = false;
  for (const TEditorColumn& c : plan.columns) setsAColumn = setsAColumn || (!c.schema.Key && !c.schema.ReadOnly);
  if (!schema.PrimaryKey.empty() && !setsAColumn && plan.updatable) {
    plan.updatable = false;
    notes.push_back(schema.PrimaryKey.size() == schema.Columns.size()
                        ? TrArgs(Tr("FormGenerator", "Every column of %1 is in its primary key: the editor adds and "
                                                     "deletes rows, and offers no Update."),
                                 {schema.Name})
                        : TrArgs(Tr("FormGenerator", "The editor carries no column of %1 outside its primary key: it "
                                                     "adds and deletes rows, and offers no Update."),
                                 {schema.Name}));
  }
  if (!plan.keyed) {
    // The key flags of the columns that are left stay off: they are not
    // the whole key, so a WHERE on them could reach other rows.
    for (TEditorColumn& c : plan.columns) {
      c.text = ColumnText(plan.tableText, c.sqlName, c.schema.Kind, false, false);
      c.generatedKey = false;
    }
    if (schema.Kind == TRelationKind::View && schema.PrimaryKey.empty() && (plan.updatable || plan.deletable))
      notes.push_back(TrArgs(Tr("FormGenerator", "The view %1 has no primary key to find a row by: the editor offers no "
                                                 "Update and no Delete."),
                             {schema.Name}));
    else if (schema.Kind != TRelationKind::View || !schema.PrimaryKey.empty())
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

namespace {

std::size_t ChooseListed(const std::vector<const TColumnSchema*>& columns, const TDistinctShare& share) {
  auto text = [](const TColumnSchema& c) { return c.Kind == TColumnKind::Text && !c.Uuid && !c.Key; };
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (text(*columns[i]) && columns[i]->NotNull && columns[i]->Unique) return i;
  std::size_t firstText = columns.size();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!text(*columns[i])) continue;
    if (firstText == columns.size()) firstText = i;
    if (!share) return i;
    const double s = share(*columns[i]);
    if (s < 0 || s >= kNearlyAllDifferent) return i;
  }
  if (firstText < columns.size()) return firstText;
  // Else the key column whose values differ most (in a link table the
  // first key repeats, the second tells its rows apart), the first on a tie.
  std::size_t best = columns.size();
  double bestShare = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]->Key) continue;
    const double s = share ? share(*columns[i]) : -1;
    if (best == columns.size() || s > bestShare) {
      best = i;
      bestShare = s;
    }
  }
  return best < columns.size() ? best : 0;
}

}  // namespace

std::size_t ChooseListedColumn(const std::vector<TEditorColumn>& columns, const TDistinctShare& share) {
  std::vector<const TColumnSchema*> schemas;
  schemas.reserve(columns.size());
  for (const TEditorColumn& c : columns) schemas.push_back(&c.schema);
  return ChooseListed(schemas, share);
}

std::size_t ChooseListedColumn(const TTableSchema& schema, const TDistinctShare& share) {
  std::vector<const TColumnSchema*> schemas;
  schemas.reserve(schema.Columns.size());
  for (const TColumnSchema& c : schema.Columns) schemas.push_back(&c);
  return ChooseListed(schemas, share);
}

double SampleDistinctShare(TDatabase& db, const std::string& tableText, const std::string& columnText) {
  TQuery q(nullptr);
  q.SetDatabaseName(db.DatabaseName());
  const std::optional<TQuery::RowTexts> row =
      q.ReadRow("SELECT count(DISTINCT v), count(*) FROM (SELECT " + columnText + " AS v FROM " + tableText +
                " LIMIT 1000) sample");
  if (!row || row->size() != 2 || !(*row)[0] || !(*row)[1]) return -1;
  const double all = std::stod(*(*row)[1]);
  return all > 0 ? std::stod(*(*row)[0]) / all : -1;
}

// ---- the places ----

namespace {

// The list's width: what the listed column's text takes (at the list's
// average character, with the frame and the scroll bar), no narrower than
// the sample editors' list and no wider than the boxes' widest.
int ListWidth(const TEditorPlan& plan, std::size_t listed) {
  if (listed >= plan.columns.size()) return kListWidth;
  const TColumnSchema& c = plan.columns[listed].schema;
  int chars = 0;
  if (c.TextWidth > 0) chars = c.TextWidth;
  else if (c.Kind == TColumnKind::Integer || c.Kind == TColumnKind::Decimal) chars = 12;
  else if (c.Kind == TColumnKind::Boolean) chars = 5;
  else if (c.Kind == TColumnKind::DateTime) chars = 26;
  else chars = c.Width > 0 ? c.Width : kListTextChars;
  return std::clamp(chars * kListCharWidth + 40, kListWidth, kListMaxWidth);
}

}  // namespace

TEditorLayout LayOutEditor(const TEditorPlan& plan, std::size_t listed) {
  const int listWidth = ListWidth(plan, listed);
  std::size_t captionChars = 0;
  int boxWidth = 0;
  for (const TEditorColumn& c : plan.columns) {
    captionChars = std::max(captionChars, CharCount(c.caption));
    boxWidth = std::max(boxWidth, BoxWidth(c.schema));
  }
  const int labelLeft = kMargin + listWidth + 2 * kMargin;
  const int labelWidth = std::clamp(static_cast<int>(captionChars) * kCharWidth + 8, 60, 240);
  const int boxLeft = labelLeft + labelWidth + kGap;
  const int rows = static_cast<int>(plan.columns.size());
  const int rowsBottom = kTop + (rows - 1) * kRow + kBoxHeight;
  const int listHeight = std::max(kListMinHeight, rowsBottom - kTop);
  const int buttonTop = std::max(kTop + listHeight, rowsBottom) + 11;
  const int buttons = plan.keyed ? 3 : 2;
  const int buttonsWidth = buttons * kButtonWidth + (buttons - 1) * kGap;
  const int formWidth = std::max(boxLeft + boxWidth, labelLeft + buttonsWidth) + kMargin;
  const int formHeight = buttonTop + kButtonHeight + kMargin + kStatusRoom;

  TEditorLayout layout;
  layout.form = {40, 40, formWidth, formHeight};
  layout.list = {kMargin, kTop, listWidth, listHeight};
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
  const bool deletes = plan.keyed && plan.deletable;
  if (deletes) layout.deleteButton = slot(1);
  layout.updateButton = slot(deletes ? 2 : 1);
  PlaceFinders(plan, layout);
  return layout;
}

// ---- the text ----

namespace {

TDesignWriter& Place(TDesignWriter& w, const TDesignRect& r) { return w.Bounds(r.left, r.top, r.width, r.height); }

// How the controls follow a window larger than its design: the list grows
// with its height and by its share of its width; the labels and the boxes
// move right by that share, and a box for text grows by the rest; the
// buttons keep to the lower right corner.
TDesignWriter& FollowAsList(TDesignWriter& w) { return w.Anchors(0, 0, kListShare, 100); }
TDesignWriter& FollowAsLabel(TDesignWriter& w) { return w.Anchors(kListShare, 0, kListShare, 0); }
TDesignWriter& FollowAsBox(TDesignWriter& w, const TColumnSchema& c) {
  const bool text = c.Kind != TColumnKind::Integer && c.Kind != TColumnKind::Decimal &&
                    c.Kind != TColumnKind::Boolean && c.Kind != TColumnKind::DateTime;
  return w.Anchors(kListShare, 0, text ? 100 : kListShare, 0);
}
TDesignWriter& FollowAsButton(TDesignWriter& w) { return w.Anchors(100, 100, 100, 100); }
// The listed column, then the key columns (those of the plan), so that
// equal entries keep their order.
std::string ListOrder(const TEditorPlan& plan, std::size_t listed) {
  std::string order = plan.columns.at(listed).sqlName;
  if (!plan.keyed) return order;
  for (std::size_t i = 0; i < plan.columns.size(); ++i)
    if (i != listed && plan.columns[i].schema.Key) order += ", " + plan.columns[i].sqlName;
  return order;
}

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
  FollowAsList(Place(w.Component("ListBox1", "TListBox"), layout.list))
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
    FollowAsLabel(Place(w.Component("Label" + std::to_string(i + 1), "TLabel"), layout.labels.at(at)))
        .String("Caption", c.caption);
    FollowAsBox(Place(w.Component("Edit" + std::to_string(i + 1), "TEdit"), layout.boxes.at(at)), c.schema)
        .Boolean("Ctl3D", false);
    // As in the sample editors, Tab passes a generated key by.
    if (c.generatedKey || c.schema.Generated)
      w.Boolean("TabStop", false).Integer("TabOrder", rows + 3 + static_cast<int>(plan.lookups.size()));
    else w.Integer("TabOrder", tabOrder++);
    w.String("Text", c.text);
    WriteLookupBox(w, plan, layout, at, "Edit" + std::to_string(i + 1), tabOrder);
  }
  // An editor that changes nothing shows no buttons.
  const bool readOnly = !plan.insertable && !(plan.keyed && (plan.updatable || plan.deletable));
  auto button = [&](const std::string& name, const std::string& caption, const TDesignRect& place, int order) {
    FollowAsButton(Place(w.Component(name, "TButton"), place))
        .String("Caption", caption)
        .Integer("TabOrder", order);
    if (readOnly) w.Boolean("Visible", false);
    w.Name("OnClick", name + "Click");
  };
  // The sample editors' tab order: Delete, New, Update.
  button("NewCancel", "&New", layout.newButton, tabOrder + 1);
  if (plan.keyed && plan.deletable) button("Delete", "&Delete", layout.deleteButton, tabOrder);
  button("AddUpdate", "&Update", layout.updateButton, tabOrder + 2);
  w.Component("DataSource1", "TDataSource").Name("DataSet", "FillListBox");
  w.Component("FillListBox", "TQuery")
      .String("DatabaseName", databaseName)
      .String("SQL", "select * from " + plan.tableText + " order by " + ListOrder(plan, listed))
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

TGeneratedDesign GenerateEditorDesign(const std::string& alias, const std::string& table, const std::string& listed) {
  TDatabase db(nullptr);
  db.SetAliasName(alias);
  db.SetDatabaseName(UniqueDatabaseName());
  db.SetLoginPrompt(false);
  db.Open();
  const TTableSchema schema = FindEditorTable(db, alias, table);
  TEditorPlan plan = PlanEditorColumns(schema, [&db](const std::string& name) { return db.WriteIdentifier(name); });
  PlanLookups(db, alias, schema, plan);
  std::size_t shown = 0;
  if (!listed.empty()) {
    shown = plan.columns.size();
    for (std::size_t i = 0; i < plan.columns.size(); ++i)
      if (shown == plan.columns.size() &&
          (plan.columns[i].sqlName == listed || IdentifierMatches(listed, plan.columns[i].schema.Name, schema.Rule) ||
           plan.columns[i].schema.Name == listed))
        shown = i;
    if (shown == plan.columns.size())
      throw Exception(TrArgs(Tr("FormGenerator", "The table %1 has no column %2 that the editor's boxes carry, so the "
                                                 "list cannot show it."),
                             {schema.Name, listed}));
  } else {
    shown = ChooseListedColumn(plan.columns, [&](const TColumnSchema& c) {
      try {
        return SampleDistinctShare(db, plan.tableText, db.WriteIdentifier(c.Name));
      } catch (const EDatabaseError&) {
        return -1.0;
      }
    });
  }
  const TEditorLayout layout = LayOutEditor(plan, shown);
  std::string text = WriteEditorDesign(alias, plan, shown, layout);
  return {std::move(text), std::move(plan.notes)};
}
