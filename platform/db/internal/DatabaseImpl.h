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
#include "../../Exceptions.h"
#include "../Alias.h"

namespace platform_internal {

struct DatabaseImpl {
  QString connectionName;  // unique per TDatabase, empty while closed
  QSqlDatabase db;
  std::string driver;      // "sqlite" or "postgresql" while connected
  // Schemas read on this connection, by the table name as it was written;
  // emptied when the connection closes.
  std::map<std::string, TTableSchema> schemas;
  std::set<std::string> keywords;  // PostgreSQL's, read when first needed
  bool keywordsRead = false;
  TAliasParams params;     // what the alias gave when the connection opened
  // The connection was lost and could not be opened again, which a failure
  // has said: the next statement may simply try again.
  bool lossReported = false;
};

// The database's own text of an error, or Qt's when the database gave none.
std::string DbErrorText(const QSqlError& error);

// The error that a failed statement on the connection raises: the
// database's text (for a busy database, said plainly), its code, and the
// kind of failure that the code means.
EDBEngineError EngineError(const QSqlError& error, const DatabaseImpl& connection);

// False when the connection is known to be gone: closed by the driver after
// a failure, or, on PostgreSQL, closed by the server while it was idle.
bool ConnectionAlive(const DatabaseImpl& connection);

// Opens the connection again with the alias's settings that it was opened
// with. Returns why it could not, or "" when it is open again.
std::string Reconnect(DatabaseImpl& connection);

}  // namespace platform_internal
