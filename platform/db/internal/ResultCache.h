#pragma once
// The rows of a query, read by the engine's own reader and reused while
// the data they came from is unchanged. Only the library's own .cpp files
// include this header.

#include <QSqlDatabase>

#include <string>

#include "../../internal/RowStore.h"

namespace platform_internal {

class Engine;

// The rows of `sql` on the connection, or nullptr when the statement is
// not one for the engine's own reader (Engine::ReadRaw): the caller runs
// it through Qt SQL.
//
// The rows of a read are kept, stamped with the reading connection's
// change stamp (Engine::ChangeStamp) taken before the read. A later read
// of the same text on the same data takes them again when its own stamp is
// the same (SQLite's stamps differ from one connection to another,
// PostgreSQL's do not), or, for rows that may be shared, when the engine
// finds them still current (SQLite: the reading connection is open and its
// stamp unchanged). A stamp taken before the read can only be older than
// the rows, so a change that happened during the read makes the stamp
// differ: reuse is never stale. A few results are kept, the most recently
// used.
SharedRows ReadRows(const Engine& engine, const QSqlDatabase& db, const std::string& sql);

// Drops every kept result (tests).
void ForgetReadRows();

}  // namespace platform_internal
