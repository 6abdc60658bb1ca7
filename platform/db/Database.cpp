#include "Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "../DesignRegistry.h"
#include "../Exceptions.h"
#include "../SysUtils.h"
#include "../internal/DesignSetters.h"
#include "Alias.h"
#include "internal/DatabaseImpl.h"
#include "internal/Engine.h"
#include "internal/Engines.h"
#include "../Translate.h"

using platform_internal::DatabaseImpl;
using platform_internal::Engine;

namespace {

std::vector<TDatabase*>& AllDatabases() {
  static std::vector<TDatabase*> all;
  return all;
}

// The shared connections that a form's database component joins, by the
// engine's driver and the alias's settings. A connection that a component
// moved to, away from another's transaction, is its own and not listed.
std::map<std::string, platform_internal::SharedLink*>& Links() {
  static std::map<std::string, platform_internal::SharedLink*> links;
  return links;
}

QString NewConnectionName() {
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("vornik-db-%1").arg(++counter);
}

// Opens a new Qt SQL connection under `name` with the alias's settings.
// Returns why it could not, or "" (and the connection in `out`).
std::string OpenNew(const Engine& engine, const TAliasParams& params, const QString& name, QSqlDatabase& out) {
  std::string error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(engine.QtDriver()), name);
    error = engine.Connect(db, params);
    if (error.empty()) out = db;
    else db.close();
  }
  if (!error.empty()) QSqlDatabase::removeDatabase(name);
  return error;
}

// Leaves a shared connection: a transaction that this component left open
// ends with it, as it would with a connection of its own. True when
// others still use it.
bool LeaveLink(DatabaseImpl& connection) {
  const std::shared_ptr<platform_internal::SharedLink> link = std::move(connection.link);
  connection.link.reset();
  if (!link) return false;
  auto& users = link->users;
  users.erase(std::remove(users.begin(), users.end(), &connection), users.end());
  link->writesBy.erase(&connection);
  if (link->holder == &connection) {
    link->holder = nullptr;
    if (!users.empty() && connection.engine && connection.engine->InTransaction(connection.db)) {
      QSqlQuery rollback(connection.db);
      (void)rollback.exec(QStringLiteral("ROLLBACK"));
    }
  }
  if (!users.empty()) return true;
  auto listed = Links().find(link->key);
  if (listed != Links().end() && listed->second == link.get()) Links().erase(listed);
  return false;
}

// Closes the connection (or leaves it to the others that share it) and
// forgets it. It raises no error of its own, so the destructor may call
// it.
void Disconnect(DatabaseImpl& connection) {
  const QString name = connection.connectionName;
  const bool shared = LeaveLink(connection);
  if (!shared) connection.db.close();
  connection.db = QSqlDatabase();
  connection.connectionName.clear();
  connection.engine = nullptr;
  connection.schemas.clear();
  connection.keywords.clear();
  connection.keywordsRead = false;
  connection.params = TAliasParams();
  if (!shared) QSqlDatabase::removeDatabase(name);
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
    return EDBEngineError(TrArgs(Tr("Database", "The database is busy: another user holds a lock on the data. "
                                                "Nothing was changed; try again later.\n(%1)"), {text}),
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

void platform_internal::BeforeStatement(DatabaseImpl& connection) {
  SharedLink* link = connection.link.get();
  if (!link || !link->holder || link->holder == &connection) return;
  if (!connection.engine->InTransaction(connection.db)) {
    link->holder = nullptr;
    return;
  }
  // Inside another component's transaction: a connection of its own.
  const QString name = NewConnectionName();
  QSqlDatabase db;
  const std::string error = OpenNew(*connection.engine, connection.params, name, db);
  if (!error.empty()) throw EDatabaseError("Database alias '" + connection.params.name + "': " + error);
  LeaveLink(connection);
  connection.db = db;
  connection.connectionName = name;
}

void platform_internal::AfterStatement(DatabaseImpl& connection) {
  SharedLink* link = connection.link.get();
  if (!link) return;
  if (connection.engine->InTransaction(connection.db)) link->holder = &connection;
  else if (link->holder == &connection) link->holder = nullptr;
}

namespace {
std::uint64_t changeEpoch = 0;
}  // namespace

std::uint64_t platform_internal::ChangeEpoch() { return changeEpoch; }
void platform_internal::NoteChange() { ++changeEpoch; }

void platform_internal::NoteWrite(DatabaseImpl& connection) {
  NoteChange();
  if (SharedLink* link = connection.link.get()) {
    ++link->writes;
    ++link->writesBy[&connection];
  }
}

std::uint64_t platform_internal::WritesByOthers(const DatabaseImpl& connection) {
  const SharedLink* link = connection.link.get();
  if (!link) return 0;
  const auto own = link->writesBy.find(&connection);
  return link->writes - (own == link->writesBy.end() ? 0 : own->second);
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

  // A form's components of an engine that shares take the connection
  // that another of them opened with the same settings.
  const bool shares = Owner() != nullptr && engine->SharesConnections();
  const std::string key = params.driver + '\n' + platform_internal::SettingsKey(params);
  if (shares) {
    if (auto listed = Links().find(key); listed != Links().end()) {
      platform_internal::SharedLink* link = listed->second;
      impl_->db = QSqlDatabase::database(link->name, false);
      impl_->connectionName = link->name;
      impl_->engine = engine;
      impl_->params = params;
      impl_->link = listed->second->users.front()->link;
      link->users.push_back(impl_.get());
      return;
    }
  }
  const QString name = NewConnectionName();
  const std::string error = OpenNew(*engine, params, name, impl_->db);
  if (!error.empty()) throw EDatabaseError("Database alias '" + aliasName_ + "': " + error);
  impl_->connectionName = name;
  impl_->engine = engine;
  impl_->params = params;
  if (shares) {
    auto link = std::make_shared<platform_internal::SharedLink>();
    link->name = name;
    link->key = key;
    link->users.push_back(impl_.get());
    impl_->link = link;
    Links()[key] = link.get();
  }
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
