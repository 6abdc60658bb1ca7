#pragma once
// What --new-form writes for finding rows (RowFinders.h): a lookup box
// beside each box whose column has a single-column foreign key, and a
// filter box above the list.

#include <cstddef>
#include <string>

#include "FormGenerator.h"

class TDatabase;
class TDesignWriter;

// The plan's lookups: one for each carried column with a foreign key of
// one column. The referenced table's rows are named by the column that its
// own editor would list (ChooseListedColumn). A key of more columns, or a
// table whose rows have no column to name them by, is left as plain boxes,
// with a note; each lookup's note gives the index that keeps it quick.
void PlanLookups(TDatabase& db, const std::string& alias, const TTableSchema& schema, TEditorPlan& plan);

// The filter box above the list (the list moves down) and the lookup
// boxes beside their key boxes (the form widens, the buttons keep to its
// right edge).
void PlaceFinders(const TEditorPlan& plan, TEditorLayout& layout);

// The filter box's component, before the list's.
void WriteFilterBox(TDesignWriter& w, const TEditorLayout& layout);
// The lookup box of column `column`, if it has one, after its key box
// `keyBox`; it takes the next tab order.
void WriteLookupBox(TDesignWriter& w, const TEditorPlan& plan, const TEditorLayout& layout, std::size_t column,
                    const std::string& keyBox, int& tabOrder);
