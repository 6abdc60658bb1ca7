#pragma once
// The rows of changed keys, read once for the queries of a program that
// read the same rows at the same change (the windows on one table). Only
// the library's own .cpp files include this header.

#include <string>

#include "../../internal/RowStore.h"
#include "Engine.h"

namespace platform_internal {

// The rows of `keyedRead` (a change feed's keyed read) on `db`, for a query
// whose change log read ended at `position` ("": not to be shared):
// another query's rows of the same statement after the same position, on
// the same server, when no change was made or found in this program since
// (ChangeEpoch), else read now. Rows read after the position are as true
// for one query as for another: a change after them is found, and read,
// afterwards. Rows read inside a transaction are not shared. nullptr when
// the read fails.
SharedRows ReadKeyedShared(const Engine& engine, const QSqlDatabase& db, const std::string& keyedRead,
                           const std::string& position);

}  // namespace platform_internal
