#pragma once
// What lies behind a TDataSet: its rows, its columns and the current row.
// Only the library's own .cpp files include this header.

#include <cstddef>
#include <string>
#include <vector>

#include "RowStore.h"

namespace vcl_internal {

struct DataSetImpl {
  RowStore rows;
  std::vector<std::string> columnNames;
  std::vector<bool> integerColumns;
  std::size_t current = 0;
  bool eof = true;
  bool bof = true;

  bool HasRow() const { return current < rows.RowCount(); }
};

}  // namespace vcl_internal
