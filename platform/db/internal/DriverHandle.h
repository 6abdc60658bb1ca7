#pragma once
// The engine's own connection behind a Qt SQL connection (QSqlDriver's
// handle). Only the engines' own .cpp files include this header.

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <cstring>

namespace platform_internal {

// The handle of an open connection when the driver declared it under one
// of the two type names, else nullptr.
template <class Handle>
Handle* DriverHandle(const QSqlDatabase& db, const char* typeName, const char* otherName) {
  if (!db.isValid() || !db.isOpen() || !db.driver()) return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || !handle.typeName() ||
      (std::strcmp(handle.typeName(), typeName) != 0 && std::strcmp(handle.typeName(), otherName) != 0))
    return nullptr;
  return *static_cast<Handle* const*>(handle.constData());
}

}  // namespace platform_internal
