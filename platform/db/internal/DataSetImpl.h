#pragma once
// What lies behind a TDataSet: its rows, its columns and the current row.
// Only the library's own .cpp files include this header.

#include <cstddef>
#include <string>
#include <vector>

#include "../../internal/RowStore.h"

namespace platform_internal {

struct DataSetImpl {
  // The open result (shared with other data sets and lists that show the
  // same read); NoRows() while closed.
  SharedRows rows = NoRows();
  std::size_t current = 0;
  bool eof = true;
  bool bof = true;

  std::size_t RowCount() const { return rows->store.RowCount(); }
  const std::vector<std::string>& ColumnNames() const { return rows->columnNames; }
  bool HasRow() const { return current < RowCount(); }
};

}  // namespace platform_internal
