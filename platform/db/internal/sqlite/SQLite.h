#pragma once
// The SQLite engine (Qt's QSQLITE driver): its Engine, and the routines
// behind it. Only the library's own .cpp files include this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../Exceptions.h"
#include "../../../internal/RowStore.h"
#include "../../Alias.h"

struct sqlite3;
class QSqlDatabase;

namespace platform_internal {

class Engine;
class ChangeLook;
struct DatabaseImpl;
struct ReadFacts;
struct FeedKeys;

const Engine& SQLiteEngine();

// ---- Connecting and failures ----

// Opens db, a connection of the QSQLITE driver, on the alias's database
// file: it waits for a busy database instead of failing at once
// (SetSQLiteBusyWait), enforces
// foreign keys, and reads the file's schema, so that a file that is not a
// database is found here. Returns why it could not, or "" when it is open.
std::string ConnectSQLite(QSqlDatabase& db, const TAliasParams& params);

// How long the connection waits for a busy database, in milliseconds: what
// its connect options set (QSQLITE_BUSY_TIMEOUT, the last one given), else
// the driver's default.
int SQLiteBusyTimeout(const QSqlDatabase& db);

// The connection's wait for a database that other connections hold (set
// when it opens, with SQLiteBusyTimeout): it waits as long as the holders
// keep committing (the database file or its write-ahead log changes), so
// that many programs writing at once each get their turn, and gives up
// with SQLITE_BUSY when the files have not changed for `quietMs` (one
// holder keeps the database and commits nothing) or after
// SQLiteBusyWaitBoundMs in all. Between looks it pauses 0.5 to 3 ms, at
// random. 0 or less: no wait.
void SetSQLiteBusyWait(sqlite3* db, int quietMs);
int SQLiteBusyWaitBoundMs(int quietMs);
// No wait for a while, and the connection's wait again (or SQLite's own
// for `quietMs` on a connection that was given none).
void PauseSQLiteBusyWait(sqlite3* db);
void ResumeSQLiteBusyWait(sqlite3* db, int quietMs);

// The kind of a failure from SQLite's extended result code.
TDbErrorKind SQLiteErrorKind(const std::string& code);

// For a failure that says the file is not a database or is damaged: what
// to show, naming the file. Empty for any other failure.
std::string SQLiteFileFault(const std::string& code, const std::string& file, const std::string& text);

// Makes a SQLite database file by running the statements in one
// transaction. Returns why it could not, or "" when the file is complete.
std::string CreateSQLiteFile(const std::string& file, const std::vector<std::string>& statements);

// ---- Connections and change stamps ----

// SQLite's own connection behind a Qt SQL connection, or nullptr when it
// is not of this engine or not open.
sqlite3* SQLiteHandle(const QSqlDatabase& db);

// A number that names the SQLite connection for its lifetime and is never
// given to another one; and the connection that has it, or nullptr once
// that connection is closed.
std::uint64_t SQLiteConnectionSerial(sqlite3* db);
sqlite3* SQLiteConnectionOfSerial(std::uint64_t serial);

// The connection's change stamp: its serial, PRAGMA data_version (changes
// when another connection commits), its own change count
// (sqlite3_total_changes64) and PRAGMA schema_version (changes with every
// change of the schema, the connection's own too). "" inside an explicit
// transaction (whose own changes a rollback could take back), or when the
// engine does not say.
std::string SQLiteChangeStamp(sqlite3* db);
// The serial in a stamp, 0 when it holds none.
std::uint64_t SQLiteStampSerial(const std::string& stamp);

// The stamp without waiting for a lock that another connection holds
// while it commits: "" then. The connection's wait is set again
// afterwards (ResumeSQLiteBusyWait with `busyTimeoutMs`).
std::string SQLiteChangeStampNow(sqlite3* db, int busyTimeoutMs);

// The look for changes of a query's tables on `connection` (the engine's
// WatchChanges; SQLiteLook.cpp).
std::unique_ptr<ChangeLook> MakeSQLiteLook(const DatabaseImpl& connection, std::function<DatabaseImpl*()> current,
                                           std::function<void(int settleMs)> found);

// ---- The engine's own reader ----
// SQLite's C API on the connection that Qt SQL opened. Qt's forward-only
// walk turns every value into a QVariant and every text into UTF-16; at a
// million rows that is most of the cost of a list rebuild (windows_bench
// prints both ways). Returns nullptr for a statement that may write or has
// several parts, and when SQLite reports an error: Qt SQL then runs it.

SharedRows ReadSQLite(sqlite3* db, const std::string& sql, ReadFacts* facts);
// Prepares the statement without running it, for its facts; false when it
// does not prepare.
bool InspectSQLite(sqlite3* db, const std::string& sql, ReadFacts* facts);

// The change log (SQLiteFeed.cpp): Engine::ChangeLogPosition,
// ReadChangeLog and OrdersByBytes for SQLite.
std::string SQLiteChangeLogPosition(sqlite3* db, const std::string& table);
bool SQLiteReadChangeLog(sqlite3* db, const std::string& position, const std::string& table, std::size_t most,
                         FeedKeys& out);
bool SQLiteOrdersByBytes(sqlite3* db, const std::string& table, const std::string& column);

}  // namespace platform_internal
