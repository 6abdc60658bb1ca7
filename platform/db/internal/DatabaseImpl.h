#pragma once
// The Qt SQL connection behind a TDatabase. Only the library's own .cpp
// files include this header; the public headers never see Qt.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../TableSchema.h"
#include "../../Exceptions.h"
#include "../Alias.h"
#include "ErrorText.h"

namespace platform_internal {

class Engine;
struct DatabaseImpl;

// One connection that the database components of forms with the same
// settings use together, on the user-interface thread (engines that share,
// Engine::SharesConnections). A component whose statement would run inside
// a transaction that another one left open moves to a connection of its
// own first, so that no transaction spans two components.
struct SharedLink {
  QString name;     // the Qt SQL connection's name
  std::string key;  // the engine's driver and the alias's settings
  std::vector<DatabaseImpl*> users;
  DatabaseImpl* holder = nullptr;  // whose statement left a transaction open
  // Statements that may have changed data, in all and by each user: a
  // change notice from the shared session is another component's when
  // these differ (WritesByOthers).
  std::uint64_t writes = 0;
  std::map<const DatabaseImpl*, std::uint64_t> writesBy;
};

struct DatabaseImpl {
  QString connectionName;  // unique per TDatabase, empty while closed
  QSqlDatabase db;
  const Engine* engine = nullptr;  // the alias's engine while connected
  // Schemas read on this connection, by the table name as it was written;
  // emptied when the connection closes.
  std::map<std::string, TTableSchema> schemas;
  std::set<std::string> keywords;  // the server's, where the engine reads them when first needed
  bool keywordsRead = false;
  TAliasParams params;     // what the alias gave when the connection opened
  // The connection was lost and could not be opened again, which a failure
  // has said: the next statement may simply try again.
  bool lossReported = false;
  // The connection that this component shares with others, or nullptr
  // when it has one of its own.
  std::shared_ptr<SharedLink> link;
};

// All that the alias gives a connection: equal keys open connections to
// the same data as the same user with the same options.
inline std::string SettingsKey(const TAliasParams& p) {
  return p.database + '\n' + p.host + '\n' + std::to_string(p.port) + '\n' + p.ports + '\n' + p.user + '\n' +
         p.options;
}

// The error that a failed statement on the connection raises: the
// database's text (for a busy database, said plainly), its code, and the
// kind of failure that the code means.
EDBEngineError EngineError(const QSqlError& error, const DatabaseImpl& connection);
// The same from the engine's code and text of a failure that did not pass
// through Qt SQL, and whether the connection is still open after it.
EDBEngineError EngineError(const std::string& code, const std::string& text, bool connectionOpen,
                           const DatabaseImpl& connection);

// False when the connection is known to be gone: closed by the driver after
// a failure, or closed by the server while it was idle (Engine::Alive).
bool ConnectionAlive(const DatabaseImpl& connection);

// Opens the connection again with the alias's settings that it was opened
// with. Returns why it could not, or "" when it is open again.
std::string Reconnect(DatabaseImpl& connection);

// Around each statement of a query on the connection: before it, a shared
// connection that is inside another component's transaction is left for a
// connection of this component's own (raises EDatabaseError naming the
// alias when that cannot be opened); after it, the component that left a
// transaction open is noted.
void BeforeStatement(DatabaseImpl& connection);
void AfterStatement(DatabaseImpl& connection);
// A statement that may change data is about to run on the connection.
void NoteWrite(DatabaseImpl& connection);
// How many statements that may change data other components have run on
// the shared connection (0 on a connection of its own): a change notice
// from the connection's own session is another component's when this has
// grown since the last read.
std::uint64_t WritesByOthers(const DatabaseImpl& connection);
// Grows with each change that this program makes (NoteWrite, a committed
// write transaction) or is told of (a watch that finds its tables
// changed), on the user-interface thread. What one query read of a change
// log stays true for another of the same table while this stays the same:
// any later change reaches that query as a change found afterwards.
std::uint64_t ChangeEpoch();
void NoteChange();

}  // namespace platform_internal
