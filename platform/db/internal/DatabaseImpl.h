#pragma once
// The Qt SQL connection behind a TDatabase. Only the library's own .cpp
// files include this header; the public headers never see Qt.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <map>
#include <set>
#include <string>

#include "../TableSchema.h"

namespace vcl_internal {

struct DatabaseImpl {
  QString connectionName;  // unique per TDatabase, empty while closed
  QSqlDatabase db;
  std::string driver;      // "sqlite" or "postgresql" while connected
  // Schemas read on this connection, by the table name as it was written;
  // emptied when the connection closes.
  std::map<std::string, TTableSchema> schemas;
  std::set<std::string> keywords;  // PostgreSQL's, read when first needed
  bool keywordsRead = false;
};

// The database's own text of an error, or Qt's when the database gave none.
std::string DbErrorText(const QSqlError& error);

}  // namespace vcl_internal
