#pragma once
// The PostgreSQL side of the database components (Qt's QPSQL driver). Only
// the library's own .cpp files include this header.

#include <QSqlDatabase>

#include <string>

#include "../Alias.h"

namespace vcl_internal {

// Opens db, a connection of the QPSQL driver, to the alias's server and
// database: the password comes from libpq's own files, an unreachable
// server is given up after 10 seconds unless the alias's options set their
// own connect_timeout, and a backslash is an ordinary character in string
// literals. Returns why it could not, or "" when it is open.
std::string ConnectPostgreSQL(QSqlDatabase& db, const TAliasParams& params);

}  // namespace vcl_internal
