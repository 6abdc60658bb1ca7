// TDatabase: one Qt SQL connection per component.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <atomic>
#include <vector>

#include "../SysUtils.h"
#include "../internal/DbImpl.h"
#include "Alias.h"
#include "Db.h"

using vcl_internal::DatabaseImpl;

namespace {

std::vector<TDatabase*>& AllDatabases() {
  static std::vector<TDatabase*> all;
  return all;
}

}  // namespace

std::string vcl_internal::DbErrorText(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  // SQLite reports "not an error" when the driver itself refused the
  // statement (two statements at once): the driver's text says why.
  if (text.isEmpty() || text == QLatin1String("not an error")) text = error.driverText().trimmed();
  if (text.isEmpty()) text = error.text().trimmed();
  // libpq puts the severity before PostgreSQL's message ("ERROR:  ...").
  if (text.startsWith(QLatin1String("ERROR:"))) text = text.mid(6).trimmed();
  if (text.isEmpty()) text = QStringLiteral("Unknown database error");
  return text.toStdString();
}

TDatabase::TDatabase(TComponent* owner) : TComponent(owner), impl_(std::make_unique<DatabaseImpl>()) {
  AllDatabases().push_back(this);
}

TDatabase::~TDatabase() {
  SetConnected(false);
  auto& all = AllDatabases();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TDatabase::SetAliasName(const std::string& alias) {
  if (alias == aliasName_) return;
  SetConnected(false);
  aliasName_ = alias;
}

void TDatabase::SetDatabaseName(const std::string& name) {
  if (name == databaseName_) return;
  SetConnected(false);
  databaseName_ = name;
}

bool TDatabase::Connected() const { return !impl_->connectionName.isEmpty(); }

void TDatabase::SetConnectedOnLoad(bool connected) {
  connectPending_ = connected;
  if (!connected) SetConnected(false);
}

void TDatabase::Loaded() {
  TComponent::Loaded();
  if (connectPending_) {
    connectPending_ = false;
    SetConnected(true);
  }
}

void TDatabase::SetConnected(bool connected) {
  if (connected == Connected()) return;
  if (!connected) {
    const QString name = impl_->connectionName;
    impl_->db.close();
    impl_->db = QSqlDatabase();
    impl_->connectionName.clear();
    impl_->driver.clear();
    QSqlDatabase::removeDatabase(name);
    return;
  }

  if (aliasName_.empty())
    throw EDatabaseError("Database '" + databaseName_ + "': no alias name is set");
  // The login prompt is not shown: a connection takes its credentials from
  // the alias and, for PostgreSQL, from libpq's own password files.
  const TAliasParams params = ResolveAlias(aliasName_);
  const bool sqlite = params.driver == "sqlite";
  const QString qtDriver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
  if (!QSqlDatabase::isDriverAvailable(qtDriver))
    throw EDatabaseError("Database alias '" + aliasName_ + "': the Qt SQL driver " +
                         qtDriver.toStdString() + " is not installed");

  static std::atomic<unsigned> counter{0};
  const QString name = QStringLiteral("vornik-db-%1").arg(++counter);
  std::string error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver, name);
    db.setDatabaseName(QString::fromStdString(params.database));
    if (sqlite) {
      // Wait for a database that another program is writing instead of
      // failing at once.
      QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
      if (!params.options.empty()) options += QLatin1Char(';') + QString::fromStdString(params.options);
      db.setConnectOptions(options);
    } else {
      if (!params.host.empty()) db.setHostName(QString::fromStdString(params.host));
      if (params.port != 0) db.setPort(params.port);
      if (!params.user.empty()) db.setUserName(QString::fromStdString(params.user));
      // A server that cannot be reached is reported after a while, not after
      // the operating system's own TCP time-out of minutes.
      std::string options = params.options;
      if (options.find("connect_timeout") == std::string::npos)
        options += (options.empty() ? "" : ";") + std::string("connect_timeout=10");
      db.setConnectOptions(QString::fromStdString(options));
    }
    if (!db.open()) {
      error = vcl_internal::DbErrorText(db.lastError());
    } else if (sqlite) {
      QSqlQuery pragma(db);
      pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    } else {
      // Quoted values double their apostrophes and nothing else, which is
      // only safe while a backslash is an ordinary character in a string
      // literal. A server or database may be configured otherwise; this
      // connection never is.
      QSqlQuery setting(db);
      if (!setting.exec(QStringLiteral("SET standard_conforming_strings = on")))
        error = vcl_internal::DbErrorText(setting.lastError());
    }
    if (!error.empty()) db.close();
    if (error.empty()) impl_->db = db;
  }
  if (!error.empty()) {
    QSqlDatabase::removeDatabase(name);
    const std::string what = sqlite ? "cannot open the SQLite database " + params.database
                                    : "cannot connect to the PostgreSQL server";
    throw EDatabaseError("Database alias '" + aliasName_ + "': " + what + ": " + error);
  }
  impl_->connectionName = name;
  impl_->driver = params.driver;
}

TDatabase* TDatabase::Find(const std::string& databaseName) {
  if (databaseName.empty()) return nullptr;
  for (TDatabase* db : AllDatabases())
    if (CompareText(db->databaseName_, databaseName) == 0) return db;
  return nullptr;
}
