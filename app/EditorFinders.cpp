/*
 * Turns a table's single-column foreign keys into lookup boxes and gives the list a filter box.
 * PlanLookups runs first and fills plan.lookups and plan.notes; PlaceFinders then adjusts a
 * finished layout, adding one rectangle per lookup at the same index; the Write functions emit
 * components from both. A lookup's column is an index into plan.columns, which layout.boxes
 * follows too, so neither may be reordered once PlanLookups has run.
 */
#include "EditorFinders.h"

#include <algorithm>

#include "platform/Platform.h"
#include "platform/Translate.h"

namespace {

// The first three repeat the values of the same names in FormGenerator.cpp; change them together,
// or the finder boxes no longer line up with what LayOutEditor places.
constexpr int kBoxHeight = 29;
constexpr int kGap = 7;
constexpr int kMargin = 15;
constexpr int kLookupWidth = 250;

}  // namespace

void PlanLookups(TDatabase& db, const std::string& alias, const TTableSchema& schema, TEditorPlan& plan) {
  auto write = [&db](const std::string& name) { return db.WriteIdentifier(name); };
  for (const TForeignKey& fk : schema.ForeignKeys) {
    std::vector<std::string> names;
    for (int c : fk.Columns) names.push_back(schema.Columns.at(static_cast<std::size_t>(c)).Name);
    if (fk.Columns.size() != 1) {
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
      plan.notes.push_back(TrArgs(Tr("FormGenerator", "The foreign key (%1) to %2 has more than one column; its boxes "
                                                      "stay plain, without a lookup."),
                                  {list, fk.Table}));
      continue;
    }
    std::size_t at = plan.columns.size();
    for (std::size_t i = 0; i < plan.columns.size(); ++i)
      if (plan.columns[i].schema.Name == names[0]) at = i;
    if (at == plan.columns.size()) continue;  // a column that no box carries
    // One box takes one lookup: of several foreign keys on the same column, the first that yields
    // a lookup wins.
    if (std::any_of(plan.lookups.begin(), plan.lookups.end(), [&](const TEditorLookup& l) { return l.column == at; }))
      continue;
    TTableSchema referenced;
    TEditorPlan theirs;
    try {
      referenced = FindEditorTable(db, alias, write(fk.Table));
      // Only the columns of this second plan are used; its notes are dropped. PlanEditorColumns
      // throws, for instance, when the table's name has a space, and the catch turns that into a
      // note, so the main editor is still written.
      theirs = PlanEditorColumns(referenced, write);
    } catch (const Exception&) {
      plan.notes.push_back(TrArgs(Tr("FormGenerator", "The column %1 names a row of %2, whose rows no editor can "
                                                      "show; its box stays plain."),
                                  {names[0], fk.Table}));
      continue;
    }
    const TColumnSchema& display = theirs.columns.at(ChooseListedColumn(theirs.columns)).schema;
    // ChooseListedColumn falls back to a key or the first column when there is no text, hence the
    // check of the kind. A display equal to the referenced column would only repeat what the key
    // box holds.
    if (display.Name == fk.ReferencedColumns[0] || display.Kind != TColumnKind::Text) {
      plan.notes.push_back(TrArgs(Tr("FormGenerator", "The column %1 names a row of %2, which has no text column "
                                                      "to name its rows by; its box stays plain."),
                                  {names[0], fk.Table}));
      continue;
    }
    TEditorLookup lookup{at, referenced.Name, fk.ReferencedColumns[0], display.Name};
    const std::string index = write(referenced.Name + "_" + display.Name + "_lookup");
    plan.notes.push_back(TrArgs(Tr("FormGenerator", "The column %1 names a row of %2, shown by its %3 beside the "
                                                    "box. For quick lookups in a large table, make this index: %4"),
                                {names[0], referenced.Name, display.Name,
                                 FoldedIndexStatement(db, index, write(referenced.Name), write(display.Name),
                                                      write(lookup.key))}));
    const std::vector<std::string> contains = ContainsIndexStatements(db, referenced.Name, display.Name);
    if (!contains.empty()) {
      std::string statements;
      for (const std::string& s : contains) statements += (statements.empty() ? "" : "; ") + s;
      plan.notes.push_back(TrArgs(Tr("FormGenerator", "For quick lookups of names that contain the text in a large "
                                                      "table, make this index too: %1"),
                                  {statements}));
    }
    plan.lookups.push_back(std::move(lookup));
  }
  // Foreign keys come in the schema's order; sorting puts the lookups in the order of the boxes.
  std::sort(plan.lookups.begin(), plan.lookups.end(),
            [](const TEditorLookup& a, const TEditorLookup& b) { return a.column < b.column; });
}

void PlaceFinders(const TEditorPlan& plan, TEditorLayout& layout) {
  // The filter box takes the list's old place, so this must run once per layout: a second call
  // would start from the list already moved.
  layout.filter = {layout.list.left, layout.list.top, layout.list.width, kBoxHeight};
  layout.list.top += kBoxHeight + 8;
  // The buttons stay below the list and the boxes.
  const int below = layout.list.top + layout.list.height + 11;
  // With a list 229 high at top 14, the buttons start at 254; the list moves to 51, below is 291,
  // and buttons and form height gain 37.
  if (below > layout.newButton.top) {
    const int down = below - layout.newButton.top;
    for (TDesignRect* b : {&layout.newButton, &layout.deleteButton, &layout.updateButton}) b->top += down;
    layout.form.height += down;
  }
  layout.lookups.clear();
  int right = layout.form.width;
  for (const TEditorLookup& l : plan.lookups) {
    const TDesignRect& box = layout.boxes.at(l.column);
    layout.lookups.push_back({box.left + box.width + kGap, box.top, kLookupWidth, kBoxHeight});
    right = std::max(right, box.left + box.width + kGap + kLookupWidth + kMargin);
  }
  // A box at 292, 121 wide, needs 292 + 121 + 7 + 250 + 15 = 685; a form 521 wide then grows by
  // 164 and the buttons shift as much.
  if (right > layout.form.width) {
    const int across = right - layout.form.width;
    for (TDesignRect* b : {&layout.newButton, &layout.deleteButton, &layout.updateButton})
      if (b->width > 0) b->left += across;
    layout.form.width = right;
  }
}

void WriteFilterBox(TDesignWriter& w, const TEditorLayout& layout) {
  const TDesignRect& r = layout.filter;
  w.Component("Filter1", "TFilterBox")
      .Bounds(r.left, r.top, r.width, r.height)
      .Integer("TabOrder", 0)
      .Name("ListBox", "ListBox1");
}

void WriteLookupBox(TDesignWriter& w, const TEditorPlan& plan, const TEditorLayout& layout, std::size_t column,
                    const std::string& keyBox, int& tabOrder) {
  for (std::size_t k = 0; k < plan.lookups.size(); ++k) {
    const TEditorLookup& l = plan.lookups[k];
    if (l.column != column) continue;
    const TDesignRect& r = layout.lookups.at(k);
    // The number matches the key box's, Edit1 with Lookup1. Raising the caller's tabOrder makes
    // the next edit box and the buttons follow this one.
    w.Component("Lookup" + std::to_string(column + 1), "TLookupBox")
        .Bounds(r.left, r.top, r.width, r.height)
        .Integer("TabOrder", tabOrder++)
        .Name("KeyBox", keyBox)
        .String("LookupTable", l.table)
        .String("LookupKey", l.key)
        .String("LookupDisplay", l.display);
  }
}
