#include "FormGenerator.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/Platform.h"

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

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Bounds(int left, int top, int width, int height) {
  return "  Bounds = " + std::to_string(left) + ", " + std::to_string(top) + ", " +
         std::to_string(width) + ", " + std::to_string(height) + "\n";
}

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
  if (name.find(' ') != std::string::npos) return "has a space in its name";
  if (name.find('.') != std::string::npos) return "has a dot in its name";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "has a control character in its name";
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

struct Column {
  const TColumnSchema* schema;
  std::string text;   // the column text
  std::string caption;
  bool generatedKey = false;
};

std::string UniqueDatabaseName() {
  static std::atomic<int> counter{0};
  return "vornikp-new-form-" + std::to_string(++counter);
}

}  // namespace

TGeneratedDesign GenerateEditorDesign(const std::string& alias, const std::string& table) {
  TDatabase db(nullptr);
  db.SetAliasName(alias);
  db.SetDatabaseName(UniqueDatabaseName());
  db.SetLoginPrompt(false);
  db.Open();

  TTableSchema schema;
  try {
    schema = db.TableSchema(table);
  } catch (const EDatabaseError&) {
    // A name written as it is stored, capitals and all, names the table
    // exactly when quoted.
    if (IsQuotedIdentifier(table)) throw;
    try {
      schema = db.TableSchema("\"" + table + "\"");
    } catch (const EDatabaseError&) {
      throw EDatabaseError("Database alias '" + alias + "' has no table " + table);
    }
  }
  if (const std::string fault = NameFault(schema.Name); !fault.empty())
    throw Exception("The table " + Printable(schema.Name) + " " + fault +
                    ", which the editor's column texts cannot carry.");
  const std::string tableText = db.WriteIdentifier(schema.Name);
  if (CharCount(tableText) + 2 > kColumnTextName)
    throw Exception("The table name " + schema.Name + " is too long for the editor's column texts (" +
                    std::to_string(kColumnTextName) + " characters with the column's name).");

  TGeneratedDesign design;
  std::vector<std::string>& notes = design.notes;
  const bool singleIntegerKey =
      schema.PrimaryKey.size() == 1 && schema.Columns[schema.PrimaryKey[0]].Kind == TColumnKind::Integer;
  std::vector<Column> columns;
  bool keyCarried = !schema.PrimaryKey.empty();
  for (const TColumnSchema& c : schema.Columns) {
    std::string fault = NameFault(c.Name);
    const std::string written = tableText + "." + db.WriteIdentifier(c.Name);
    if (fault.empty() && c.Kind == TColumnKind::Binary)
      fault = "holds binary data (" + c.TypeName + "), which an edit box cannot carry";
    if (fault.empty() && c.ReadOnly) fault = "is computed by the database, which takes no value for it";
    if (fault.empty() && CharCount(written) > kColumnTextName)
      fault = "has a name too long for a column text (" + std::to_string(kColumnTextName) +
              " characters with the table's name)";
    if (!fault.empty()) {
      std::string note = "The column " + Printable(c.Name) + " " + fault + "; the editor leaves it out.";
      if (c.NotNull && !c.HasDefault && !c.Generated && !c.ReadOnly)
        note += " Adding a row will fail, since the column needs a value.";
      notes.push_back(note);
      if (c.Key) keyCarried = false;
      continue;
    }
    Column col{&c, "", c.Name + ":"};
    // Max() of an empty table is NULL: a key that cannot be NULL refuses
    // it (the fallback insert then gives it 1) or, as SQLite's row id,
    // takes a fresh number; any other key would store it.
    col.generatedKey = c.Key && singleIntegerKey && (c.NotNull || c.Generated);
    if (c.Key && singleIntegerKey && !col.generatedKey)
      notes.push_back("The key " + c.Name +
                      " can take a NULL (it is not declared NOT NULL): a new row's key made as its maximum "
                      "plus one would be stored empty on an empty table, so the editor leaves the key to "
                      "the user, who types it for each new row.");
    col.text = "1 " + written + " " + LetterOf(c.Kind) + (c.Key ? " P" : "") +
               (col.generatedKey ? " MaxPlusOne" : "");
    if (c.Kind == TColumnKind::Text && c.Width > kBoxChars)
      notes.push_back("The column " + c.Name + " holds up to " + std::to_string(c.Width) +
                      " characters; its box carries " + std::to_string(kBoxChars) + ".");
    columns.push_back(std::move(col));
  }
  if (columns.empty()) throw Exception("No column of the table " + schema.Name + " can be carried by an edit box.");
  if (!keyCarried) {
    // The key flags of the columns that are left stay off: they are not
    // the whole key, so a WHERE on them could reach other rows.
    for (Column& c : columns) {
      const std::size_t p = c.text.find(" P");
      if (p != std::string::npos) c.text = c.text.substr(0, p);
      c.generatedKey = false;
    }
    notes.push_back(schema.PrimaryKey.empty()
                        ? "The table " + schema.Name +
                              " has no primary key: the editor adds rows, but offers no Update "
                              "and no Delete."
                        : "The primary key of " + schema.Name +
                              " is not wholly in the editor: it adds rows, but offers no Update "
                              "and no Delete.");
  }

  // The list shows the first text column, else the key.
  const Column* display = nullptr;
  for (const Column& c : columns)
    if (c.schema->Kind == TColumnKind::Text) {
      display = &c;
      break;
    }
  if (!display)
    for (const Column& c : columns)
      if (c.schema->Key) {
        display = &c;
        break;
      }
  if (!display) display = &columns.front();
  const std::string displayText = tableText + "." + db.WriteIdentifier(display->schema->Name);

  // ---- layout ----
  std::size_t captionChars = 0;
  int boxWidth = 0;
  for (const Column& c : columns) {
    captionChars = std::max(captionChars, CharCount(c.caption));
    boxWidth = std::max(boxWidth, BoxWidth(*c.schema));
  }
  const int labelLeft = kMargin + kListWidth + 2 * kMargin;
  const int labelWidth = std::clamp(static_cast<int>(captionChars) * kCharWidth + 8, 60, 240);
  const int boxLeft = labelLeft + labelWidth + kGap;
  const int rows = static_cast<int>(columns.size());
  const int rowsBottom = kTop + (rows - 1) * kRow + kBoxHeight;
  const int listHeight = std::max(kListMinHeight, rowsBottom - kTop);
  const int buttonTop = std::max(kTop + listHeight, rowsBottom) + 11;
  const int buttons = keyCarried ? 3 : 2;
  const int buttonsWidth = buttons * kButtonWidth + (buttons - 1) * kGap;
  const int formWidth = std::max(boxLeft + boxWidth, labelLeft + buttonsWidth) + kMargin;
  const int formHeight = buttonTop + kButtonHeight + kMargin;
  const std::string databaseName = "EDIT " + schema.Name;

  std::string& t = design.text;
  t += "# A record editor for the table " + schema.Name + " of the database alias " + alias +
       ",\n# written by vornikp --new-form from the table's schema. Open it with\n"
       "# vornikp --form FILE. Places are left, top, width, height in pixels at\n"
       "# 120 pixels per inch.\n#\n# Columns, in table order:\n";
  for (const Column& c : columns) t += "#   " + c.schema->Name + ": " + Describe(*c.schema, c.generatedKey) + "\n";
  for (const std::string& n : notes) t += "# " + n + "\n";
  t += "Editor: TTableEditor\n  Caption = " + Quoted(schema.Name + " (" + alias + ")") + "\n" +
       Bounds(40, 40, formWidth, formHeight) +
       "  Font.Name = \"System\"\n  Font.Height = -17\n  OnCreate = FormCreate\n";
  t += "ListBox1: TListBox\n" + Bounds(kMargin, kTop, kListWidth, listHeight) +
       "  Ctl3D = false\n  ItemHeight = 20\n  Sorted = false\n  TabOrder = 0\n  Items = " +
       Quoted("Display " + displayText) + ", \"DataGroup 1\"\n  OnClick = ListBox1Click\n";
  int tabOrder = 1;
  for (int i = 0; i < rows; ++i) {
    const Column& c = columns[static_cast<std::size_t>(i)];
    const int top = kTop + i * kRow;
    t += "Label" + std::to_string(i + 1) + ": TLabel\n" +
         Bounds(labelLeft, top + 6, labelWidth, kLabelHeight) + "  Caption = " + Quoted(c.caption) + "\n";
    t += "Edit" + std::to_string(i + 1) + ": TEdit\n" + Bounds(boxLeft, top, BoxWidth(*c.schema), kBoxHeight) +
         "  Ctl3D = false\n";
    // As in the sample editors, Tab passes a generated key by.
    if (c.generatedKey) t += "  TabStop = false\n  TabOrder = " + std::to_string(rows + 3) + "\n";
    else t += "  TabOrder = " + std::to_string(tabOrder++) + "\n";
    t += "  Text = " + Quoted(c.text) + "\n";
  }
  const int buttonsLeft = formWidth - kMargin - buttonsWidth;
  auto button = [&](const std::string& name, const std::string& caption, int slot, int order) {
    t += name + ": TButton\n" +
         Bounds(buttonsLeft + slot * (kButtonWidth + kGap), buttonTop, kButtonWidth, kButtonHeight) +
         "  Caption = " + Quoted(caption) + "\n  TabOrder = " + std::to_string(order) + "\n  OnClick = " +
         name + "Click\n";
  };
  // The sample editors' order on the screen: New, Delete, Update; and the
  // tab order Delete, New, Update.
  button("NewCancel", "&New", 0, tabOrder + 1);
  if (keyCarried) button("Delete", "&Delete", 1, tabOrder);
  button("AddUpdate", "&Update", keyCarried ? 2 : 1, tabOrder + 2);
  t += "DataSource1: TDataSource\n  DataSet = FillListBox\n";
  t += "FillListBox: TQuery\n  DatabaseName = " + Quoted(databaseName) + "\n  SQL = " +
       Quoted("select * from " + tableText + " order by " + db.WriteIdentifier(display->schema->Name)) +
       "\n  Active = false\n  AfterOpen = FillListBoxAfterOpen\n";
  std::set<std::string> taken;
  for (int i = 0; i < rows; ++i) {
    const TColumnSchema& c = *columns[static_cast<std::size_t>(i)].schema;
    const bool integer = c.Kind == TColumnKind::Integer;
    t += ComponentName("FillListBox", c.Name, i + 1, taken) + (integer ? ": TIntegerField\n" : ": TStringField\n") +
         "  DataSet = FillListBox\n  FieldName = " + Quoted(c.Name) + "\n";
    if (c.Kind == TColumnKind::Text && c.Width > 0) t += "  Size = " + std::to_string(c.Width) + "\n";
  }
  t += "Query1: TQuery\n  DatabaseName = " + Quoted(databaseName) +
       "\n  SQL = \"INSERT\", \"UPDATE\", \"DELETE\"\n";
  t += "Database1: TDatabase\n  AliasName = " + Quoted(alias) + "\n  DatabaseName = " + Quoted(databaseName) +
       "\n  LoginPrompt = false\n  Connected = true\n";
  return design;
}
