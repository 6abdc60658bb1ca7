#pragma once
// The text of a failure as the library shows it. Only the library's own
// .cpp files include this header.

#include <string>

class QSqlError;

namespace platform_internal {

// The database's own text of an error, or Qt's when the database gave none.
std::string DbErrorText(const QSqlError& error);

}  // namespace platform_internal
