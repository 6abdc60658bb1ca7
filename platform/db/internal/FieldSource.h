#pragma once
// Where a field's current value lives: the shared rows of its open data
// set, a row and a column. Only the library's own .cpp files include this
// header.

#include <cstddef>

#include "RowStore.h"

class TField;

namespace platform_internal {

struct FieldSource {
  const SharedRows* rows = nullptr;  // the data set's own handle on its rows
  std::size_t row = 0;
  int column = -1;
};

struct FieldAccess {
  // False when the field has no current value (no open data set, no row).
  static bool Source(const TField& field, FieldSource& source);
};

// The text that TField::AsString gives for a cell, in `scratch` when it is
// not stored as text.
std::string_view CellText(const RowStore::Cell& cell, std::string& scratch);

}  // namespace platform_internal
