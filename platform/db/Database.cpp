#include "Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <algorithm>
#include <atomic>
#include <vector>

#include "../DesignRegistry.h"
#include "../Exceptions.h"
#include "../SysUtils.h"
#include "../internal/DesignSetters.h"
#include "Alias.h"
#include "internal/DatabaseImpl.h"
#include "internal/Engine.h"
#include "internal/Engines.h"

using platform_internal::DatabaseImpl;
using platform_internal::Engine;

namespace {

std::vector<TDatabase*>& AllDatabases() {
  static std::vector<TDatabase*> all;
  return all;
}

// Closes the connection and forgets it. It raises no error of its own, so
// the destructor may call it.
void Disconnect(DatabaseImpl& connection) {
  const QString name = connection.connectionName;
  connection.db.close();
  connection.db = QSqlDatabase();
  connection.connectionName.clear();
  connection.engine = nullptr;
  connection.schemas.clear();
  connection.params = TAliasParams();
  QSqlDatabase::removeDatabase(name);
}

}  // namespace

EDBEngineError platform_internal::EngineError(const QSqlError& error, const DatabaseImpl& connection) {
  return EngineError(error.nativeErrorCode().toStdString(), DbErrorText(error), connection.db.isOpen(), connection);
}

EDBEngineError platform_internal::EngineError(const std::string& code, const std::string& text, bool connectionOpen,
                                              const DatabaseImpl& connection) {
  const Engine& engine = *connection.engine;
  const TDbErrorKind kind = engine.ErrorKind(code, connectionOpen);
  if (kind == TDbErrorKind::Busy)
    return EDBEngineError("The database is busy: another user holds a lock on the data. Nothing was "
                          "changed; try again later.\n(" + text + ")",
                          kind, code);
  const std::string fault = engine.FileFault(code, connection.params.database, text);
  if (!fault.empty())
    return EDBEngineError("Database alias '" + connection.params.name + "': " + fault, kind, code);
  return EDBEngineError(text, kind, code);
}

bool platform_internal::ConnectionAlive(const DatabaseImpl& connection) {
  if (!connection.db.isOpen()) return false;
  return connection.engine->Alive(connection.db);
}

std::string platform_internal::Reconnect(DatabaseImpl& connection) {
  connection.db.close();
  return connection.engine->Connect(connection.db, connection.params);
}

TDatabase::TDatabase(TComponent* owner) : TComponent(owner), impl_(std::make_unique<DatabaseImpl>()) {
  AllDatabases().push_back(this);
}

TDatabase::~TDatabase() {
  if (Connected()) Disconnect(*impl_);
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
    Disconnect(*impl_);
    return;
  }

  if (aliasName_.empty())
    throw EDatabaseError("Database '" + databaseName_ + "': no alias name is set");
  // The login prompt is not shown: a connection takes its credentials from
  // the alias and, for PostgreSQL, from libpq's own password files.
  const TAliasParams params = ResolveAlias(aliasName_);
  // The alias file's parser has refused a driver word of no engine.
  const platform_internal::Engine* engine = platform_internal::EngineFor(params.driver);
  if (!engine) throw EDatabaseError("Database alias '" + aliasName_ + "': unknown driver \"" + params.driver + "\"");
  const QString qtDriver = QString::fromLatin1(engine->QtDriver());
  if (!QSqlDatabase::isDriverAvailable(qtDriver))
    throw EDatabaseError("Database alias '" + aliasName_ + "': the Qt SQL driver " +
                         qtDriver.toStdString() + " is not installed");

  static std::atomic<unsigned> counter{0};
  const QString name = QStringLiteral("vornik-db-%1").arg(++counter);
  std::string error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver, name);
    error = engine->Connect(db, params);
    if (error.empty()) impl_->db = db;
    else db.close();
  }
  if (!error.empty()) {
    QSqlDatabase::removeDatabase(name);
    throw EDatabaseError("Database alias '" + aliasName_ + "': " + error);
  }
  impl_->connectionName = name;
  impl_->engine = engine;
  impl_->params = params;
}

TDatabase* TDatabase::Find(const std::string& databaseName) {
  if (databaseName.empty()) return nullptr;
  for (TDatabase* db : AllDatabases())
    if (CompareText(db->databaseName_, databaseName) == 0) return db;
  return nullptr;
}

// "Connected" waits for the loaded step; a query that opens before then
// connects its database itself, so the order of the two in a design does
// not matter.
void RegisterDatabaseClass() {
  using platform_internal::BooleanSetter;
  using platform_internal::StringSetter;
  TDesignClass database;
  database.create = platform_internal::Factory<TDatabase>();
  database.properties["AliasName"] = StringSetter(&TDatabase::SetAliasName);
  database.properties["DatabaseName"] = StringSetter(&TDatabase::SetDatabaseName);
  database.properties["LoginPrompt"] = BooleanSetter(&TDatabase::SetLoginPrompt);
  database.properties["Connected"] = BooleanSetter(&TDatabase::SetConnectedOnLoad);
  RegisterDesignClass("TDatabase", database);
}
