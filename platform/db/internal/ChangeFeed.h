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

// A query as the feed sees it: one table, every column as it is, ordered
// ascending by one column, maybe followed by more (which the caller
// serves only when they are the table's key columns in the key's order).
// Anything else (a join, a computed column or order, a descending order,
// a grouping, a limit) is read whole, and `why` says so.
struct FeedQuery {
  bool served = false;
  std::string why;
  std::string table;        // as the statement writes it (quoted or not)
  std::string orderColumn;          // without quotes
  std::vector<std::string> thenBy;  // the order's further columns, without quotes
};
FeedQuery ParseFeedQuery(const std::string& sql);

// Why a list of `query` whose key is `keyFields` (in the key's order) is
// not patched for its order; empty when it is: one column, that column
// then the key's columns, or the key's columns alone (names compared
// without regard to case). The patch breaks ties by the key, as such an
// order asks.
std::string FeedOrderRefusal(const FeedQuery& query, const std::vector<std::string>& keyFields);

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
