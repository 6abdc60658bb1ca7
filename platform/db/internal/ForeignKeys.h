#pragma once
// Each engine's reading of a table's foreign keys (Engine::ReadForeignKeys).
// Only the library's own .cpp files include this header.

#include <string>

#include "../TableSchema.h"

class QSqlDatabase;

namespace platform_internal {

// PRAGMA foreign_key_list; a key that names only the table refers to its
// primary key.
void SQLiteForeignKeys(QSqlDatabase& db, TTableSchema& schema, const std::string& alias);
// pg_constraint, the columns paired in the key's order.
void PostgreSQLForeignKeys(QSqlDatabase& db, TTableSchema& schema, const std::string& alias);

}  // namespace platform_internal
