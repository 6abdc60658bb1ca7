#include "SQLite.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <cstdlib>

#include "../ErrorText.h"

namespace platform_internal {

std::string ConnectSQLite(QSqlDatabase& db, const TAliasParams& params) {
  db.setDatabaseName(QString::fromStdString(params.database));
  // Wait for a database that another program is writing instead of failing
  // at once.
  QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
  if (!params.options.empty()) options += QLatin1Char(';') + QString::fromStdString(params.options);
  db.setConnectOptions(options);
  if (!db.open()) return "cannot open the SQLite database " + params.database + ": " + DbErrorText(db.lastError());
  // The driver's wait (SQLite's own) gives up after the timeout even while
  // the database changes hands between many writers; this one waits while
  // they commit.
  SetSQLiteBusyWait(SQLiteHandle(db), SQLiteBusyTimeout(db));
  QSqlQuery pragma(db);
  pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  // SQLite reads the file only when a statement needs it: reading the
  // schema now reports a file that is not a database once, here, and not
  // at every statement of every window.
  if (!pragma.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
    const QSqlError error = pragma.lastError();
    const std::string fault =
        SQLiteFileFault(error.nativeErrorCode().toStdString(), params.database, DbErrorText(error));
    return fault.empty() ? "cannot read the SQLite database " + params.database + ": " + DbErrorText(error)
                         : fault;
  }
  return "";
}

int SQLiteBusyTimeout(const QSqlDatabase& db) {
  int timeout = 5000;  // QSQLITE's own default
  const QString key = QStringLiteral("QSQLITE_BUSY_TIMEOUT");
  for (const QString& option : db.connectOptions().split(QLatin1Char(';'))) {
    const QString trimmed = option.trimmed();
    if (!trimmed.startsWith(key)) continue;
    const QString value = trimmed.mid(key.size()).trimmed();
    if (!value.startsWith(QLatin1Char('='))) continue;
    bool ok = false;
    const int ms = value.mid(1).trimmed().toInt(&ok);
    if (ok) timeout = ms;
  }
  return timeout;
}

TDbErrorKind SQLiteErrorKind(const std::string& code) {
  const int extended = std::atoi(code.c_str());
  switch (extended) {
    case 1299:  // SQLITE_CONSTRAINT_NOTNULL
      return TDbErrorKind::NullValue;
    case 1555:  // SQLITE_CONSTRAINT_PRIMARYKEY
    case 2067:  // SQLITE_CONSTRAINT_UNIQUE
      return TDbErrorKind::UniqueViolation;
    default:
      break;
  }
  const int primary = extended & 0xff;
  if (primary == 5 || primary == 6) return TDbErrorKind::Busy;  // SQLITE_BUSY, SQLITE_LOCKED
  return TDbErrorKind::Other;
}

std::string SQLiteFileFault(const std::string& code, const std::string& file, const std::string& text) {
  const int primary = std::atoi(code.c_str()) & 0xff;
  if (primary != 26 && primary != 11) return "";  // SQLITE_NOTADB, SQLITE_CORRUPT
  return "the SQLite file " + file + " is not a database or is damaged (" + text + ")";
}

std::string CreateSQLiteFile(const std::string& file, const std::vector<std::string>& statements) {
  static std::atomic<int> counter{0};
  const QString connection = QStringLiteral("vornik-provision-%1").arg(++counter);
  std::string error;
  {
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
      if (!error.empty()) db.rollback();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return error;
}

}  // namespace platform_internal
