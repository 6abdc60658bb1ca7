#pragma once
// The Qt SQL connection behind a TDatabase. Only the library's own .cpp
// files include this header; the public headers never see Qt.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <string>

namespace vcl_internal {

struct DatabaseImpl {
  QString connectionName;  // unique per TDatabase, empty while closed
  QSqlDatabase db;
  std::string driver;      // "sqlite" or "postgresql" while connected
};

// The database's own text of an error, or Qt's when the database gave none.
std::string DbErrorText(const QSqlError& error);

}  // namespace vcl_internal
