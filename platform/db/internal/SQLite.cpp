/*
 * Opens SQLite databases through Qt, either on a connection the caller keeps or on a temporary one
 * that runs a list of statements. Both report failure as text and success as an empty string.
 */
#include "SQLite.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <atomic>

#include "DatabaseImpl.h"

namespace vcl_internal {

std::string ConnectSQLite(QSqlDatabase& db, const TAliasParams& params) {
  db.setDatabaseName(QString::fromStdString(params.database));
  // Wait for a database that another program is writing instead of failing
  // at once.
  QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
  // The alias's options come last, so a busy timeout among them overrides the 5000 ms above.
  if (!params.options.empty()) options += QLatin1Char(';') + QString::fromStdString(params.options);
  db.setConnectOptions(options);
  if (!db.open()) return "cannot open the SQLite database " + params.database + ": " + DbErrorText(db.lastError());
  QSqlQuery pragma(db);
  // SQLite keeps this setting per connection, not in the file, so it is made at each connect.
  pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  return "";
}

std::string CreateSQLiteFile(const std::string& file, const std::vector<std::string>& statements) {
  static std::atomic<int> counter{0};
  // Each call gets its own name, since addDatabase replaces a connection that already has the
  // name.
  const QString connection = QStringLiteral("vornik-provision-%1").arg(++counter);
  std::string error;
  {
    // The handle and its queries must be gone before removeDatabase, hence the inner scope.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(QString::fromStdString(file));
    if (!db.open()) {
      error = DbErrorText(db.lastError());
    } else {
      db.transaction();
      for (const std::string& statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromStdString(statement))) {
          error = DbErrorText(q.lastError()) + " (in: " + statement.substr(0, 80) + ")";
          break;
        }
      }
      if (error.empty() && !db.commit()) error = DbErrorText(db.lastError());
      // This also follows a failed commit. It undoes the statements but does not delete the file.
      if (!error.empty()) db.rollback();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return error;
}

}  // namespace vcl_internal
