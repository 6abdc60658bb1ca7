#include "PostgreSQL.h"

#include <QSqlQuery>
#include <QString>

#include "DatabaseImpl.h"

namespace vcl_internal {

std::string ConnectPostgreSQL(QSqlDatabase& db, const TAliasParams& params) {
  db.setDatabaseName(QString::fromStdString(params.database));
  if (!params.host.empty()) db.setHostName(QString::fromStdString(params.host));
  if (params.port != 0) db.setPort(params.port);
  if (!params.user.empty()) db.setUserName(QString::fromStdString(params.user));
  // A server that cannot be reached is reported after a while, not after
  // the operating system's own TCP time-out of minutes.
  std::string options = params.options;
  if (options.find("connect_timeout") == std::string::npos)
    options += (options.empty() ? "" : ";") + std::string("connect_timeout=10");
  db.setConnectOptions(QString::fromStdString(options));
  // NUMERIC values come as their exact text: as a double, a NUMERIC(20,2)
  // would lose digits, which an update of the row then writes back.
  db.setNumericalPrecisionPolicy(QSql::HighPrecision);
  const std::string cannot = "cannot connect to the PostgreSQL server: ";
  if (!db.open()) return cannot + DbErrorText(db.lastError());
  // Quoted values double their apostrophes and nothing else, which is
  // only safe while a backslash is an ordinary character in a string
  // literal. A server or database may be configured otherwise; this
  // connection never is.
  QSqlQuery setting(db);
  if (!setting.exec(QStringLiteral("SET standard_conforming_strings = on")))
    return cannot + DbErrorText(setting.lastError());
  return "";
}

}  // namespace vcl_internal
