#pragma once
// A list kept current from the change log: the rows of the changed keys,
// read through the list's own query, taken out of and put into the rows
// that the list holds, where the query's order puts them. Only the
// library's own .cpp files include this header.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "../../internal/RowStore.h"
#include "Engine.h"

namespace platform_internal {

// A query as the feed sees it: one table, every column as it is, one
// column to order by (ascending). Anything else (a join, a computed
// column or order, a grouping, a limit) is read whole, and `why` says so.
struct FeedQuery {
  bool served = false;
  std::string why;
  std::string table;        // as the statement writes it (quoted or not)
  std::string orderColumn;  // without quotes
};
FeedQuery ParseFeedQuery(const std::string& sql);

// The statement that reads the rows of `keys` through `sql`: the list's
// query with a condition on the key columns (their names in the result).
std::string KeyedRead(const std::string& sql, const std::vector<std::string>& keyNames, const FeedKeys& keys);

// One step of a patch: a row taken out, or a row put in, at `row`.
struct RowEdit {
  enum Kind { Removed, Inserted } kind;
  std::size_t row;
};

// Patches `rows` (whose columns `changed` has too) with the rows of `keys`
// as `changed` holds them: each key's row now in the rows is taken out,
// and its row in `changed`, if any, is put where the order puts it.
// `edited` runs after each step, with `rows` the result of that step (a
// new result each time, so that what a list refers to stays as it was).
// False, with `why`, when a row cannot be placed (a NULL that the engine
// sorts last). A key's row is looked for at `likelyRow` first (when not
// -1), then through the rows' key index, else row by row.
bool PatchRows(SharedRows& rows, const SharedRows& changed, const FeedKeys& keys, const std::vector<int>& keyColumns,
               int orderColumn, bool nullsFirst, const std::function<void(const RowEdit&)>& edited, std::string& why,
               long long likelyRow = -1);

}  // namespace platform_internal
