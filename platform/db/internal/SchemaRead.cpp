#include "SchemaRead.h"

#include <QSqlDatabase>

#include "../../Exceptions.h"

namespace platform_internal {

QString EscapedIdentifier(const QSqlDatabase& db, const std::string& name, QSqlDriver::IdentifierType type) {
  const QString plain = QString::fromStdString(name);
  QString escaped = db.driver()->escapeIdentifier(plain, type);
  // The driver leaves a name alone that already looks quoted; such a name
  // (quotes are part of it) still needs quotes of its own.
  if (escaped == plain) {
    escaped = plain;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    escaped = QLatin1Char('"') + escaped + QLatin1Char('"');
  }
  return escaped;
}

QString DriverTableName(const QSqlDatabase& db, const std::string& name) {
  if (name.find('"') != std::string::npos) return QString::fromStdString(name);
  return EscapedIdentifier(db, name, QSqlDriver::TableName);
}

void SchemaFailure(const std::string& alias, const std::string& what) {
  throw EDatabaseError("Database alias '" + alias + "': " + what);
}

}  // namespace platform_internal
