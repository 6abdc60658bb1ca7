#pragma once
// What reading a table's schema shares between TableSchema.cpp and the
// engines' own parts of it. Only the library's own .cpp files include this
// header.

#include <QSqlDriver>
#include <QString>

#include <string>

class QSqlDatabase;

namespace platform_internal {

// The name quoted by the connection's driver, for a table or a column. A
// name that already looks quoted (quotes are part of it) is quoted anew.
QString EscapedIdentifier(const QSqlDatabase& db, const std::string& name, QSqlDriver::IdentifierType type);

// A table's name as Qt's drivers take it where they read a table's record
// or primary index: quoted (EscapedIdentifier), except a name that holds a
// quote, which goes as it is stored. The drivers take the outer quotes off
// a quoted name but not the doubling of the quotes inside it, and quote a
// bare name themselves.
QString DriverTableName(const QSqlDatabase& db, const std::string& name);

// Raises EDatabaseError naming the alias.
[[noreturn]] void SchemaFailure(const std::string& alias, const std::string& what);

}  // namespace platform_internal
