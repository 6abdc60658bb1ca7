// The generator's steps on schemas made in the test, without a database:
// which columns the boxes carry and what the notes say, the listed column,
// and the places of the controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FormGenerator.h"
#include "platform/Platform.h"

namespace {

// Sets only the name, kind and type name. A case that depends on another field, such as Width,
// ReadOnly or Uuid, sets it on the returned column before handing it on.
TColumnSchema Col(const std::string& name, TColumnKind kind, const std::string& type = "") {
  TColumnSchema c;
  c.Name = name;
  c.Kind = kind;
  c.TypeName = type;
  return c;
}

// Works on its own copy, so the column passed in stays unmarked. This sets only the column's flag;
// Table() turns the flags into the table's key list.
TColumnSchema Key(TColumnSchema c, bool notNull = true) {
  c.Key = true;
  c.NotNull = notNull;
  return c;
}

TTableSchema Table(const std::string& name, std::vector<TColumnSchema> columns) {
  TTableSchema t;
  t.Name = name;
  t.Columns = std::move(columns);
  // PrimaryKey is derived from the Key flags, so the two cannot disagree. It holds column indexes
  // in column order: order_no and line as keys before a plain item give {0, 1}, and a table with
  // no flagged column gets an empty list.
  for (std::size_t i = 0; i < t.Columns.size(); ++i)
    if (t.Columns[i].Key) t.PrimaryKey.push_back(static_cast<int>(i));
  return t;
}

// As PostgreSQL writes names: bare when plain lower case, else quoted.
std::string WriteName(const std::string& name) {
  // The empty name needs its own check, because all_of is true for an empty range and would leave
  // it bare. One capital is enough for quotes, so Body becomes "Body" in quotes while order_no
  // stays as it is.
  const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return bare ? name : "\"" + name + "\"";
}

// The texts are compared as one list, so a missing, an extra or a misplaced column fails the check
// as well as a wrong text does.
std::vector<std::string> TextsOf(const TEditorPlan& plan) {
  std::vector<std::string> texts;
  for (const TEditorColumn& c : plan.columns) texts.push_back(c.text);
  return texts;
}

TEST(EditorPlan, BoxesCarryWhatTheyCanAndTheNotesSayWhatIsLeftOut) {
  TColumnSchema computed = Col("total", TColumnKind::Decimal);
  computed.ReadOnly = true;
  TColumnSchema picture = Col("pic", TColumnKind::Binary, "bytea");
  // NOT NULL is what adds the second sentence to the note on pic: a row cannot be added when a
  // required column has no box. The other columns left out here are not marked so, and their notes
  // lack that sentence.
  picture.NotNull = true;
  TColumnSchema wide = Col("Body", TColumnKind::Text, "varchar(400)");
  wide.Width = 400;
  // Each column left out has a reason of its own. The name of 45 letters is just too long:
  // "items", the dot and 45 characters make 51, one over the 50 that the note gives.
  const TTableSchema schema = Table(
      "items", {Key(Col("id", TColumnKind::Integer)), Col("two words", TColumnKind::Text), picture, computed,
                wide, Col("a.b", TColumnKind::Integer), Col(std::string(45, 'n'), TColumnKind::Integer),
                Col("due", TColumnKind::DateTime), Col("ok", TColumnKind::Boolean)});
  const TEditorPlan plan = PlanEditorColumns(schema, WriteName);
  // Four of the nine columns remain, in table order. The letter after the name follows the kind
  // (I, S, D, B), P marks the key, and MaxPlusOne goes with the single integer key that takes no
  // NULL.
  EXPECT_EQ(TextsOf(plan), (std::vector<std::string>{"1 items.id I P MaxPlusOne", "1 items.\"Body\" S",
                                                     "1 items.due D", "1 items.ok B"}));
  EXPECT_TRUE(plan.keyed);
  EXPECT_EQ(plan.tableText, "items");
  // The caption is made from the plain name, while the SQL name and the column text carry the
  // quoted one.
  EXPECT_EQ(plan.columns[1].caption, "Body:");
  EXPECT_EQ(plan.columns[1].sqlName, "\"Body\"");
  // The notes come in column order and there are six for five columns left out, since Body keeps
  // its box and is noted only for being cut from 400 characters to 255.
  EXPECT_EQ(plan.notes,
            (std::vector<std::string>{
                "The column two words has a space in its name; the editor leaves it out.",
                "The column pic holds binary data (bytea), which an edit box cannot carry; the editor leaves "
                "it out. Adding a row will fail, since the column needs a value.",
                "The column total is computed by the database, which takes no value for it; the editor leaves "
                "it out.",
                "The column Body holds up to 400 characters; its box carries 255.",
                "The column a.b has a dot in its name; the editor leaves it out.",
                "The column " + std::string(45, 'n') +
                    " has a name too long for a column text (50 characters with the table's name); the editor "
                    "leaves it out.",
            }));
}

// Only a whole key is a key: a composite key keeps its flags, one with a
// column left out flags none; a key that can take a NULL is typed.
TEST(EditorPlan, KeyFlagsFollowTheWholeKey) {
  // Both key columns keep P, but neither gets MaxPlusOne, unlike the single key of the test above.
  const TEditorPlan composite = PlanEditorColumns(
      Table("lines", {Key(Col("order_no", TColumnKind::Integer)), Key(Col("line", TColumnKind::Integer)),
                      Col("item", TColumnKind::Text)}),
      WriteName);
  EXPECT_TRUE(composite.keyed);
  EXPECT_EQ(TextsOf(composite),
            (std::vector<std::string>{"1 lines.order_no I P", "1 lines.line I P", "1 lines.item S"}));

  // The space in "line no" drops half of the key. The order_no column that remains must then lose
  // its P too, since order_no alone could match several rows.
  const TEditorPlan partial = PlanEditorColumns(
      Table("lines", {Key(Col("order_no", TColumnKind::Integer)), Key(Col("line no", TColumnKind::Integer)),
                      Col("item", TColumnKind::Text)}),
      WriteName);
  EXPECT_FALSE(partial.keyed);
  EXPECT_EQ(TextsOf(partial), (std::vector<std::string>{"1 lines.order_no I", "1 lines.item S"}));
  // Stops the test here when there are no notes, because back() on an empty vector is undefined.
  ASSERT_FALSE(partial.notes.empty());
  // The note on the key follows the one on the column left out, so it is looked for at the end.
  EXPECT_EQ(partial.notes.back(),
            "The primary key of lines is not wholly in the editor: it adds rows, but offers no Update and no "
            "Delete.");

  // The false argument makes k a key without NOT NULL. It is still a whole key and keeps P, but
  // its value is not generated: no MaxPlusOne in the text, and generatedKey is false.
  const TEditorPlan nullable =
      PlanEditorColumns(Table("keys", {Key(Col("k", TColumnKind::Integer), false), Col("v", TColumnKind::Text)}),
                        WriteName);
  EXPECT_EQ(TextsOf(nullable), (std::vector<std::string>{"1 keys.k I P", "1 keys.v S"}));
  EXPECT_FALSE(nullable.columns[0].generatedKey);
  ASSERT_EQ(nullable.notes.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks how the note begins and
  // leaves the rest of its wording open.
  EXPECT_EQ(nullable.notes[0].rfind("The key k can take a NULL", 0), 0u) << nullable.notes[0];

  // With no key at all the columns are still planned; only keyed is false, and one note says what
  // the editor does not offer.
  const TEditorPlan none =
      PlanEditorColumns(Table("log", {Col("entry", TColumnKind::Text), Col("n", TColumnKind::Integer)}), WriteName);
  EXPECT_FALSE(none.keyed);
  EXPECT_EQ(none.notes, (std::vector<std::string>{"The table log has no primary key: the editor adds rows, but "
                                                  "offers no Update and no Delete."}));

  // A table name that begins with P, written bare as SQLite takes it,
  // keeps its column texts whole.
  const TEditorPlan named = PlanEditorColumns(
      Table("PartKey", {Key(Col("Id", TColumnKind::Integer)), Key(Col("part no", TColumnKind::Integer)),
                        Col("Price", TColumnKind::Decimal)}),
      [](const std::string& name) { return name; });
  EXPECT_FALSE(named.keyed);
  // As "part no" is left out, Id carries no P flag, yet the P that begins PartKey and the one that
  // begins Price must both still be there.
  EXPECT_EQ(TextsOf(named), (std::vector<std::string>{"1 PartKey.Id I", "1 PartKey.Price N"}));
}

TEST(EditorPlan, ATableThatCannotBeCarriedIsRefused) {
  // Each schema has one fault, so the message shows which check refused it. In the last, 49
  // letters, the dot and the column's one letter make 51 characters, over the limit of 50.
  const std::vector<std::pair<TTableSchema, std::string>> cases = {
      {Table("two words", {Col("a", TColumnKind::Integer)}),
       "The table two words has a space in its name, which the editor's column texts cannot carry."},
      {Table("pictures", {Col("data", TColumnKind::Binary, "bytea")}),
       "No column of the table pictures can be carried by an edit box."},
      {Table(std::string(49, 't'), {Col("a", TColumnKind::Integer)}),
       "The table name " + std::string(49, 't') +
           " is too long for the editor's column texts (50 characters with the column's name)."},
  };
  for (const auto& [schema, message] : cases) {
    SCOPED_TRACE(schema.Name);
    try {
      PlanEditorColumns(schema, WriteName);
      // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the remaining
      // cases still run.
      ADD_FAILURE() << "planned";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST(EditorPlan, TheListShowsTheFirstTextColumnElseTheKey) {
  // Makes planned columns straight from schemas, without PlanEditorColumns. The index returned by
  // ChooseListedColumn counts in this list, so the expected numbers are places in the braces
  // below.
  auto columns = [](std::vector<TColumnSchema> schemas) {
    std::vector<TEditorColumn> out;
    for (TColumnSchema& s : schemas) out.push_back({s, s.Name, "", "", false});
    return out;
  };
  const TColumnSchema n = Col("n", TColumnKind::Integer);
  const TColumnSchema t = Col("t", TColumnKind::Text);
  const TColumnSchema d = Col("d", TColumnKind::DateTime);
  const TColumnSchema k = Key(Col("k", TColumnKind::Integer));
  // The text column t at 2 wins over the key before it and the second text after it. Without a
  // text the key wins, even when it comes last; with neither, column 0 is taken whatever its kind.
  EXPECT_EQ(ChooseListedColumn(columns({k, n, t, Col("u", TColumnKind::Text)})), 2u);
  EXPECT_EQ(ChooseListedColumn(columns({n, d, k})), 2u);
  EXPECT_EQ(ChooseListedColumn(columns({n, d})), 0u);
  EXPECT_EQ(ChooseListedColumn(columns({d})), 0u);
}

// A NOT NULL text column with a unique index comes first, then the first
// text column whose values are nearly all different; never a uuid or a
// key while there is another text column.
TEST(EditorPlan, TheListPrefersAColumnThatTellsRowsApart) {
  auto columns = [](std::vector<TColumnSchema> schemas) {
    std::vector<TEditorColumn> out;
    for (TColumnSchema& s : schemas) out.push_back({s, s.Name, "", "", false});
    return out;
  };
  TColumnSchema unique = Col("email", TColumnKind::Text);
  unique.Unique = true;
  unique.NotNull = true;
  // Differs from the column above only in taking NULL, which is enough to lose the first place
  // that a unique index gives.
  TColumnSchema nullableUnique = unique;
  nullableUnique.NotNull = false;
  TColumnSchema uuid = Col("guid", TColumnKind::Text);
  uuid.Uuid = true;
  const TColumnSchema textKey = Key(Col("code", TColumnKind::Text));
  const TColumnSchema address = Col("address", TColumnKind::Text);
  const TColumnSchema name = Col("name", TColumnKind::Text);
  // Stands in for measuring the data: address has many repeats (0.5), city gives -1 for a share
  // that cannot be told, and any other name counts as nearly all different (0.95). The names in
  // the cases below therefore decide the outcome.
  const auto share = [](const TColumnSchema& c) { return c.Name == "address" ? 0.5 : c.Name == "city" ? -1.0 : 0.95; };
  struct ListCase {
    const char* name;
    std::vector<TColumnSchema> columns;
    std::size_t listed;
  };
  // In the last case both columns are keys and neither is text, so the shares decide: address has
  // 0.5 and track 0.95, which gives index 1. Two columns named address tie at 0.5, and the first
  // is kept.
  const std::vector<ListCase> cases = {
      {"unique before the first text", {address, name, unique}, 2},
      {"a unique column that takes NULL counts as text", {address, nullableUnique, name}, 1},
      {"nearly all different", {address, name}, 1},
      {"none nearly different: the first text", {address, Col("address", TColumnKind::Text)}, 0},
      {"a share it cannot tell counts", {address, Col("city", TColumnKind::Text)}, 1},
      {"never a uuid or a key", {textKey, uuid, address, Col("n", TColumnKind::Integer)}, 2},
      {"a key when there is nothing else", {uuid, Key(Col("k", TColumnKind::Integer))}, 1},
      {"a link table: the key whose values differ most",
       {Key(Col("address", TColumnKind::Integer)), Key(Col("track", TColumnKind::Integer))}, 1},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseListedColumn(columns(c.columns), share), c.listed);
    // The overload for a table's schema must choose the same index as the one for planned columns.
    // Table() fills in the key list from the flags, so the key cases hold here too.
    EXPECT_EQ(ChooseListedColumn(Table("t", c.columns), share), c.listed) << "the same on a table's schema";
  }
}

// The form's own left and top are not used, as controls are placed relative to it. Touching a
// margin is allowed: in a form 400 wide, a right edge at 385 is still inside.
bool Inside(const TDesignRect& r, const TDesignRect& form) {
  return r.left >= 15 && r.top >= 14 && r.left + r.width <= form.width - 15 && r.top + r.height <= form.height - 15;
}
// The comparisons are strict, so two controls that share an edge do not overlap.
bool Overlap(const TDesignRect& a, const TDesignRect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// Whatever the columns, every control lies inside the form within its
// margins, nothing overlaps, the rows go down in column order and the
// buttons lie below the list and the boxes, at the right.
TEST(EditorLayout, ControlsStayInsideTheFormAndApart) {
  struct LayoutCase {
    const char* name;
    int columns;
    TColumnKind kind;
    int width;
    std::size_t caption;  // characters of the longest caption
    bool keyed;
  };
  const std::vector<LayoutCase> cases = {
      {"one number", 1, TColumnKind::Integer, -1, 2, true},
      {"one narrow column, no key", 1, TColumnKind::Boolean, -1, 1, false},
      {"a few texts", 3, TColumnKind::Text, 20, 12, true},
      {"many wide texts", 24, TColumnKind::Text, 2000, 60, true},
      {"unbounded texts, no key", 7, TColumnKind::Text, -1, 30, false},
      {"dates", 5, TColumnKind::DateTime, -1, 8, true},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TEditorPlan plan;
    plan.keyed = c.keyed;
    for (int i = 0; i < c.columns; ++i) {
      TColumnSchema s = Col("c" + std::to_string(i), c.kind);
      s.Width = c.width;
      // Only the first column gets the long caption and the others a single letter, so the boxes
      // must clear the longest label and not just their own.
      plan.columns.push_back({s, s.Name, "", std::string(i == 0 ? c.caption : 1, 'x'), false});
    }
    const TEditorLayout layout = LayOutEditor(plan);
    // These two checks end the test on a mismatch, because the loops below use one index for
    // labels and boxes.
    ASSERT_EQ(layout.labels.size(), plan.columns.size());
    ASSERT_EQ(layout.boxes.size(), plan.columns.size());
    std::vector<TDesignRect> all = {layout.list, layout.newButton, layout.updateButton};
    // Without a key the Delete button has width 0 and is no control to place, so it stays out of
    // the checks on margins and overlap.
    if (c.keyed) all.push_back(layout.deleteButton);
    all.insert(all.end(), layout.labels.begin(), layout.labels.end());
    all.insert(all.end(), layout.boxes.begin(), layout.boxes.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_TRUE(Inside(all[i], layout.form)) << "control " << i;
      // Each pair is tested once. The numbers in a failure follow the order of the list: 0 is the
      // list box, 1 New, 2 Update, 3 Delete if there is a key, then the labels and then the boxes.
      for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(Overlap(all[i], all[j])) << i << " and " << j;
    }
    for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
      EXPECT_LT(layout.list.left + layout.list.width, layout.labels[i].left);
      EXPECT_LT(layout.labels[i].left + layout.labels[i].width, layout.boxes[i].left);
      if (i > 0) {
        EXPECT_GT(layout.boxes[i].top, layout.boxes[i - 1].top);
      }
    }
    // The last box is also the lowest, as the loop above checks that each box starts below the one
    // before it.
    const TDesignRect& lastBox = layout.boxes.back();
    for (const TDesignRect* b : {&layout.newButton, &layout.updateButton}) {
      EXPECT_GT(b->top, layout.list.top + layout.list.height);
      EXPECT_GT(b->top, lastBox.top + lastBox.height);
    }
    EXPECT_GE(layout.list.top + layout.list.height, lastBox.top + lastBox.height) << "the list is as tall as the rows";
    if (c.keyed) {
      EXPECT_LT(layout.newButton.left, layout.deleteButton.left);
      EXPECT_LT(layout.deleteButton.left, layout.updateButton.left);
    } else {
      EXPECT_EQ(layout.deleteButton.width, 0) << "no Delete without a key";
      EXPECT_LT(layout.newButton.left, layout.updateButton.left);
    }
    // The buttons are set from the right: Update ends exactly at the margin of 15, with or without
    // Delete.
    EXPECT_EQ(layout.updateButton.left + layout.updateButton.width, layout.form.width - 15);
  }
}

// The list is as wide as its column's text takes, within the bounds that
// keep the window on a screen; the boxes move right of it.
TEST(EditorLayout, TheListIsAsWideAsItsColumnsText) {
  struct WidthCase {
    const char* name;
    TColumnKind kind;
    int width;      // the column's declared width
    int textWidth;  // its type's text form
    int list;       // the list's width
  };
  // The widths of 250 and 208 fit 7 for each character plus 40, for 30 and 24 characters. Ten
  // characters would give 110 and are raised to 180, and 2000 are held at 360. The enum has no
  // declared width, so its text form of 24 counts instead.
  const std::vector<WidthCase> cases = {
      {"a short name", TColumnKind::Text, 10, -1, 180},
      {"a name of 30", TColumnKind::Text, 30, -1, 250},
      {"a text without a width", TColumnKind::Text, -1, -1, 320},
      {"a long text", TColumnKind::Text, 2000, -1, 360},
      {"an enum", TColumnKind::Text, -1, 24, 208},
      {"a number", TColumnKind::Integer, -1, -1, 180},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TEditorPlan plan;
    plan.keyed = true;
    TColumnSchema key = Col("id", TColumnKind::Integer);
    key.Key = true;
    TColumnSchema listed = Col("name", c.kind);
    listed.Width = c.width;
    listed.TextWidth = c.textWidth;
    plan.columns.push_back({key, "id", "", "ID:", false});
    plan.columns.push_back({listed, "name", "", "NAME:", false});
    // The second argument is the index of the listed column, here name. Without it the list keeps
    // its least width of 180, whatever the columns hold.
    const TEditorLayout layout = LayOutEditor(plan, 1);
    EXPECT_EQ(layout.list.width, c.list);
    EXPECT_EQ(LayOutEditor(plan).list.width, 180) << "without a listed column";
    for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
      EXPECT_LT(layout.list.left + layout.list.width, layout.labels[i].left);
      EXPECT_TRUE(Inside(layout.boxes[i], layout.form));
    }
  }
}

// A box for a type of a fixed text form is as wide as that text: a uuid's
// 36 characters are not cut in the middle.
TEST(EditorLayout, AUuidsBoxShowsAllOfIt) {
  TEditorPlan plan;
  TColumnSchema uuid = Col("guid", TColumnKind::Text);
  uuid.Uuid = true;
  uuid.TextWidth = 36;
  TColumnSchema label = Col("genre", TColumnKind::Text);
  label.TextWidth = 5;
  plan.columns.push_back({uuid, "guid", "", "GUID:", false});
  plan.columns.push_back({label, "genre", "", "GENRE:", false});
  const TEditorLayout layout = LayOutEditor(plan, 1);
  // The box takes 10 for each character plus 24, so a uuid gets 384. By the same rule the 5
  // characters of genre would get 74, and the least width of 121 applies instead.
  EXPECT_EQ(layout.boxes[0].width, 36 * 10 + 24);
  EXPECT_EQ(layout.boxes[1].width, 121) << "no box is narrower than a number's";
}

}  // namespace
