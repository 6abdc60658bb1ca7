#pragma once
// The rows of a query, read through the engine's own interface and reused
// while the data they came from is unchanged. Only the library's own .cpp
// files include this header.

#include <QSqlDatabase>

#include <string>

#include "RowStore.h"

namespace platform_internal {

// The rows of `sql` on the connection, or nullptr when the statement is
// not one for the engine's own reader (see RawRead.h): the caller runs it
// through Qt SQL.
//
// The rows of a read are kept, stamped with the reading connection's
// change stamp (ChangeStamp.h) taken before the read. A later read of the
// same text on the same database takes them again when the stamp is
// unchanged: on the reading connection itself, or, for SQLite, on another
// connection to the same file while the reading one is open and its stamp
// unchanged, and for PostgreSQL on any connection whose own stamp is the
// same. A stamp taken before the read can only be older than the rows, so
// a change that happened during the read makes the stamp differ: reuse
// is never stale. A few results are kept, the most recently used.
SharedRows ReadRows(const QSqlDatabase& db, const std::string& sql);

// Drops every kept result (tests).
void ForgetReadRows();

}  // namespace platform_internal
