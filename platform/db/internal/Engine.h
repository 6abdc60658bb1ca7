#pragma once
// The engine behind a connection: what differs from one database engine
// to another, asked of one object per engine (sqlite/, postgresql/). The
// engine is chosen once, from the alias's driver word, when a connection
// opens (Engines.h); the rest of the library asks it and never looks at
// the word. Only the library's own .cpp files include this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../Exceptions.h"
#include "../../internal/RowStore.h"
#include "../Alias.h"
#include "../TableSchema.h"

class QByteArray;
class QSqlDatabase;
class QSqlQuery;

namespace platform_internal {

struct DatabaseImpl;

// What a read tells about reusing its rows.
struct ReadFacts {
  // The rows depend on the data alone (no function, no pragma, no time):
  // the same data gives the same rows.
  bool reusable = false;
  // Another connection that reads the same data (the same SQLite file,
  // the same PostgreSQL server and user) would read the same rows.
  bool shareable = false;
  // In: an earlier result of the same read, whose rows the new result may
  // share where they are the same (RowStore::ShareWith); null for none.
  SharedRows earlier;
};

// A parameter of a statement, as a query binds it.
struct StatementParam {
  bool null = false;
  bool isInteger = false;
  long long integer = 0;
  std::string text;
};

// What a statement with parameters gave that the engine ran itself
// (Engine::RunWithParams).
struct ParamRun {
  bool failed = false;
  // A failure: the engine's code (SQLSTATE) and the database's text, as
  // Qt's driver would have reported them, and whether the connection is
  // still open after it.
  std::string code;
  std::string text;
  bool connectionOpen = true;
  bool returnsRows = false;
  long long rowsAffected = -1;
  // The rows of a statement that returns rows, when they were asked for.
  SharedRows rows;
};

// What a change log gave since a position (Engine::ReadChangeLog).
struct FeedKeys {
  // The key of each row of the table that changed (inserted, updated or
  // deleted), once each: per key column its value's text (as AsString
  // gives it) and the value written as an SQL literal.
  struct Key {
    std::vector<std::string> texts;
    std::vector<std::string> literals;
  };
  std::vector<Key> keys;
  // More keys changed than were asked for at most: only a full read helps.
  bool many = false;
  // The position after them, for the next read of the log.
  std::string position;
  // The keys' rows read at the position hold no uncommitted change of the
  // reading connection's, so that other queries may take them
  // (ReadKeyedShared).
  bool shareable = false;
};

// How an engine finds that the tables of a query's rows changed since the
// query read them (ChangeWatch.h runs the calls that follow). Made for one
// connection's settings; told of each read.
class ChangeLook {
 public:
  // The connection that the query reads on now, or nullptr when there is
  // none (its database component is gone or closed).
  using Connection = std::function<DatabaseImpl*()>;
  // A change has been found; the first call is to wait `settleMs` for
  // more changes to come with it.
  using Found = std::function<void(int settleMs)>;

  virtual ~ChangeLook() = default;
  // Around each read of the rows on `connection`.
  virtual void BeforeRead(DatabaseImpl& connection) = 0;
  virtual void AfterRead(const RowSet& rows) = 0;
  // True when the engine is looked at (Look) a few times a second; false
  // when it says by itself what changed.
  virtual bool Polls() const = 0;
  // One look, while the rows are open and no change has been found since
  // the last read.
  virtual void Look() {}
  // The wait from one look to the next while the engine Polls(), in ms;
  // asked again after each look and each wake.
  virtual int LookMs() const { return 80; }
  // Set by the watch: asks it for a look soon, out of turn (the engine
  // heard of a write).
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }
  // When changes are looked for otherwise than the engine's usual way, a
  // sentence for the user that says how and why; "" otherwise.
  virtual std::string Note() const { return ""; }

 protected:
  void Wake() const {
    if (wake_) wake_();
  }

 private:
  std::function<void()> wake_;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // ---- Connecting ----
  // The Qt SQL driver that opens the engine's connections ("QSQLITE").
  virtual const char* QtDriver() const = 0;
  // Opens db, a connection of that driver, with the alias's settings.
  // Returns why it could not, or "" when it is open.
  virtual std::string Connect(QSqlDatabase& db, const TAliasParams& params) const = 0;
  // False when an open connection is known to be gone (PostgreSQL: closed
  // by the server while it was idle).
  virtual bool Alive(const QSqlDatabase& db) const = 0;

  // ---- Failures ----
  // The kind of a failure from the engine's error code.
  virtual TDbErrorKind ErrorKind(const std::string& code, bool connectionOpen) const = 0;
  // For a failure that says the database file is not a database or is
  // damaged, or (PostgreSQL) that the server is a read-only standby: what
  // to show after the alias's name. Empty for any other failure.
  virtual std::string FileFault(const std::string& code, const std::string& file, const std::string& text) const = 0;

  // ---- Schemas and names ----
  // How the engine matches names (TableSchema.h).
  virtual TNameRule NameRule() const = 0;
  // True when the word (in lower case) must not be written as a bare name.
  virtual bool IsKeyword(DatabaseImpl& connection, const std::string& word) const = 0;
  // What Qt's record and primary index do not tell about a table: the
  // stored name, the declared types, defaults, generated and read-only
  // columns. Raises EDatabaseError naming the alias when it cannot read.
  virtual void CompleteSchema(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) const = 0;
  // The table's foreign keys (TTableSchema::ForeignKeys), the referenced
  // columns named even where the key names only the table. Raises
  // EDatabaseError naming the alias when it cannot read them.
  virtual void ReadForeignKeys(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) const = 0;

  // ---- Searching text ignoring case (platform/db/TextSearch.h) ----
  // A text column (as SQL writes it) as it is compared and ordered when
  // case is ignored; its LIKE against FoldedPattern is served by the index
  // whose term FoldedIndexTerm gives.
  virtual std::string FoldedText(const std::string& column) const = 0;
  // The pattern of a parameter (":name") folded as FoldedText folds.
  virtual std::string FoldedPattern(const std::string& parameter) const = 0;
  // The term of CREATE INDEX that serves FoldedText's comparisons.
  virtual std::string FoldedIndexTerm(const std::string& column) const = 0;

  // ---- Rows ----
  // What names the data that the connection reads, for reusing rows
  // (ResultCache.h); "" when it is not a connection of this engine.
  virtual std::string ReaderKey(const QSqlDatabase& db) const = 0;
  // The engine's own reader (a query's rows straight into a row store), or
  // nullptr when it does not take the statement or the engine reports an
  // error: the caller then runs the statement through Qt SQL.
  virtual SharedRows ReadRaw(const QSqlDatabase& db, const std::string& sql, ReadFacts* facts) const = 0;
  // For a result read through Qt SQL: the tables that its columns come
  // from, each once (empty where the engine does not say).
  virtual std::vector<std::uint32_t> ResultTables(const QSqlQuery& query) const = 0;
  // For a result read through Qt SQL: the name of a column as the engine
  // gives it, where Qt's is not the same (Qt's SQLite driver drops the
  // double quotes in a name); false to keep Qt's.
  virtual bool ColumnName(const QSqlQuery& query, int column, std::string& name) const = 0;
  // The engine's own text of a value in the current row of `query`, where
  // Qt's would not be exact (dates and times); false to keep Qt's.
  virtual bool ValueText(const QSqlQuery& query, int column, QByteArray& text) const = 0;

  // Runs a statement with parameters on the engine's own path: `numbered`
  // is its text with $1, $2, ... for the parameters, in order. Returns
  // false when the engine leaves it to Qt SQL (which prepares it); true
  // when it ran, with the outcome in `out` (with the rows when `readRows`).
  // PostgreSQL runs it as the unnamed statement (libpq's PQexecParams), so
  // that no named statement outlives it on the server: behind a pooler
  // that hands each transaction another server connection, a named one
  // would be missing there, or another program's.
  virtual bool RunWithParams(const QSqlDatabase& db, const std::string& numbered,
                             const std::vector<StatementParam>& params, bool readRows, ParamRun& out) const = 0;

  // The statements that set what a change must run under, applied inside
  // the change's transaction ("SET LOCAL ..."), for a connection where they
  // cannot be set once for the session (behind a pooler of transactions
  // they would stay on the server connection for other clients); "" when
  // there are none. A write path that runs its own transaction applies
  // them after its BEGIN.
  virtual std::string StatementSettings(const QSqlDatabase& db) const = 0;
  // True when db is inside a transaction (one that the user began).
  virtual bool InTransaction(const QSqlDatabase& db) const = 0;

  // ---- Changes ----
  // A short text for the state of the data that the connection sees: two
  // stamps are equal only when nothing that it can see changed in
  // between. "" when no stamp can be given (inside a transaction).
  virtual std::string ChangeStamp(const QSqlDatabase& db) const = 0;
  // True when rows kept under `stamp`, read on another connection that
  // could share them (ReadFacts::shareable), are what `sql` reads on db
  // now.
  virtual bool KeptRowsCurrent(const std::string& stamp, const QSqlDatabase& db, const std::string& sql) const = 0;
  // The look for changes of a query's tables on `connection`, which
  // reports to `found`; `current` gives the query's connection at a look.
  virtual std::unique_ptr<ChangeLook> WatchChanges(const DatabaseImpl& connection, ChangeLook::Connection current,
                                                   ChangeLook::Found found) const = 0;

  // ---- Sharing ----
  // True when the database components of forms that resolve to the same
  // settings use one connection between them (a server's connections are
  // scarce). SQLite keeps one per component: its data version tells a
  // connection of the others' commits, never of its own.
  virtual bool SharesConnections() const { return false; }

  // ---- The change feed ----
  // Triggers that the sample script makes (and the README shows for other
  // tables) write the keys of the changed rows of a table into a change
  // log, vornik_change_log; a list reads the rows of those keys instead of
  // the whole table. Without the log, the defaults say "no feed".
  // Where the log stands now, for a read of the table's rows that begins
  // after it; "" when the connection has no change log or the table's
  // changes do not reach it (its triggers are missing).
  virtual std::string ChangeLogPosition(const QSqlDatabase&, const std::string& /*table*/) const { return ""; }
  // The keys of the table's rows changed since `position` (at most `most`;
  // more set FeedKeys::many). False when the log cannot say: entries after
  // the position have been removed, the schema has changed, the log cannot
  // be read.
  virtual bool ReadChangeLog(const QSqlDatabase&, const std::string& /*position*/, const std::string& /*table*/,
                             std::size_t /*most*/, FeedKeys&) const {
    return false;
  }
  // True when "order by column" of the table sorts its texts by their
  // bytes (SQLite's BINARY collation, PostgreSQL's "C"), so that a list can
  // find where a row goes itself.
  virtual bool OrdersByBytes(const QSqlDatabase&, const std::string& /*table*/, const std::string& /*column*/) const {
    return false;
  }
  // True when NULL sorts before every text in an ascending order (SQLite);
  // PostgreSQL puts it last.
  virtual bool NullsFirst() const { return true; }

  // ---- A write over a row as it was read ----
  // TQuery::BeginWrite, ReadRow and EndWrite run these on one connection.
  // The statement that opens a transaction which is to write: SQLite's
  // "BEGIN IMMEDIATE" takes the write lock at once, so that no other
  // connection writes between the read and the write; PostgreSQL's "BEGIN".
  virtual const char* BeginWriteStatement() const = 0;
  // `select`, a read of one row by its key, as the engine writes it to
  // lock that row until the transaction ends: PostgreSQL adds FOR NO KEY
  // UPDATE (an update, which leaves the key) or FOR UPDATE (a delete);
  // SQLite adds nothing (the transaction holds the write lock).
  virtual std::string LockingRead(const std::string& select, bool forDelete) const = 0;
  // True when a locking read failed (its code) only because the
  // transaction may not write: the row is then read without the lock, and
  // the statement that follows fails as it would without the check.
  virtual bool RefusedAsReadOnly(const std::string& code) const = 0;
};

}  // namespace platform_internal
