#pragma once
// TQuery: a data set whose rows come from an SQL text, run on the
// connection of a TDatabase.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Strings.h"
#include "DataSet.h"
#include "Field.h"

namespace platform_internal {
struct DatabaseImpl;
class ChangeWatch;
}

class TQuery : public TDataSet {
 public:
  explicit TQuery(TComponent* owner);
  ~TQuery() override;
  std::string ClassName() const override { return "TQuery"; }

  // The database name of the TDatabase whose connection runs the
  // statements; a query connects that TDatabase when it is not connected.
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name) { databaseName_ = name; }
  // The statement's lines; changing them closes the query and unprepares it.
  TStrings& SQL();

  // Prepares the statement; its ":name" placeholders (outside quoted text)
  // become Params, in the order in which they appear.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return prepared_; }
  int ParamCount() const { return static_cast<int>(params_.size()); }
  // Raises EListError outside the list.
  TParam& Params(int index);

  // Runs a statement that returns no rows; a failure raises EDatabaseError
  // (EDBEngineError for a statement the database rejects) with the
  // database's own message and the kind of failure.
  //
  // A connection that is found lost is opened again with the alias's
  // settings: an Open then reads again, once; ExecSQL never runs its
  // statement twice but raises TDbErrorKind::ConnectionLost, saying
  // whether the change was made ("not made" when the loss was found
  // before the statement was sent, "not known" when it broke while the
  // statement ran), or TDbErrorKind::Unreachable, naming the alias, when
  // the server cannot be reached. A later statement tries again, and runs
  // once the server is back.
  void ExecSQL();
  // Rows changed by the last ExecSQL.
  int RowsAffected() const { return rowsAffected_; }

  // ---- A write over one row as it was read ----
  //
  // The values of one row as the engine gives them in text, the form that
  // a query's fields give (AsString), with a NULL as no value.
  using RowTexts = std::vector<std::optional<std::string>>;
  enum class RowLock { None, ForUpdate, ForDelete };
  // Opens a transaction that is to write, on the query's connection: the
  // statements of any query on it run inside until EndWrite. SQLite takes
  // the write lock at once. A failure raises EDatabaseError as ExecSQL
  // does (a lock held elsewhere, a lost connection: the change was not
  // made); no transaction is open then.
  void BeginWrite();
  // The one row that `select` reads (the first, when it reads more), or
  // none; with a lock inside BeginWrite, the row stays locked until
  // EndWrite (PostgreSQL: FOR NO KEY UPDATE, or FOR UPDATE for a delete).
  // The query's own SQL and rows are left as they are. A failure raises as
  // ExecSQL does; a lost connection has then not made the change. Without
  // a lock, a connection found lost is not opened again here: that raises
  // TDbErrorKind::ConnectionLost and leaves it to the next statement.
  std::optional<RowTexts> ReadRow(const std::string& select, RowLock lock = RowLock::None);
  // Commits or rolls back the transaction of BeginWrite; nothing when none
  // is open. A commit that fails raises EDatabaseError (after rolling
  // back); a rollback raises nothing.
  void EndWrite(bool commit);
  bool InWrite() const { return inWrite_; }
  // The first row that the last ExecSQL's statement returned (an INSERT
  // ... RETURNING), in the text of a query's fields; none when it returned
  // none or ran with parameters.
  const std::optional<RowTexts>& ReturnedRow() const { return returned_; }

  // Set before an Open, this watches the tables that the query's rows come
  // from for changes that someone else makes: another connection (another
  // window of the program, another program, another user of the server).
  // The handler runs, with the query as Sender, on the user-interface
  // thread, once a change has been found since the query last read its
  // rows (many changes that come together make one call), and again a few
  // times a second until the query reads its rows again: every call means
  // "changed since your last read".
  //
  // SQLite: the connection's data version is looked at a few times a
  // second; no table is read. PostgreSQL: a trigger on the table tells of
  // each change (LISTEN/NOTIFY, the channel vornik_changes; the sample
  // schema makes the trigger on Table1); a table without it is looked at
  // once a second through the server's statistics, which is said once on
  // standard error. Emptying the handler ends the watch at the next read.
  //
  // A read that fails (the server cannot be reached) leaves the rows not
  // current: the handler is called again, also while the query is closed,
  // 1 s later, then at most every 5 s, and at once when the connection to
  // the server is heard again, until a read succeeds.
  TNotifyEvent OnTablesChanged;
  // Runs once, with the query as Sender, after the query has read its rows
  // again following a change that OnTablesChanged reported: the rows are
  // current again (unless a later change has been found by then, which
  // OnTablesChanged reports instead).
  TNotifyEvent OnTablesCurrent;
  // True while a change has been found since the query last read its rows,
  // or its last read failed.
  bool TablesChanged() const;
  // While changes are looked for otherwise than usual (PostgreSQL: the
  // server does not pass its notices on, so the tables' counters are read
  // once a second), a sentence that says so and why; "" otherwise. The
  // watch reads the rows again when it starts and when it ends, so
  // OnTablesCurrent follows each change of it.
  std::string WatchNote() const;

  // ---- Rows kept current by key ----
  //
  // Where the tables keep a change log (the sample script's triggers; the
  // README shows them for other tables), a query that is watched
  // (OnTablesChanged set before its Open) can bring its rows up to date
  // without reading them all: the rows whose keys changed since its last
  // read are read again through its own statement and each is taken out
  // and put in again where the statement's order puts it, so the rows are
  // what a full read would give. `keyFields` names the key's fields.
  // `edited` runs after each step, with the step's row as the current row
  // of the rows as they are then (an insertion), so that a list can follow
  // step by step. Afterwards the first row is current, the watch counts
  // the rows as read, and AfterOpen runs as after an Open, with
  // RowsPatched true while it runs (a handler that lists the rows may keep
  // the lines that followed the steps). False when the query must be read whole
  // instead (Close and Open): no change log, a statement that reads more
  // than one table or orders otherwise than by one column in byte order,
  // a gap or a changed schema in the log, more changed rows than a keyed
  // read is worth; the rows may then be partly patched. FeedNote says why.
  struct TRowEdit {
    bool inserted;  // else removed
    int row;
  };
  // `likelyRow`, when not -1, is where a changed row probably was (the
  // row that the window changed itself): it is looked at first.
  bool ReadChangedRows(const std::vector<std::string>& keyFields, const std::function<void(const TRowEdit&)>& edited,
                       int likelyRow = -1);
  // True while AfterOpen runs after ReadChangedRows: the rows are the
  // earlier ones with the steps that `edited` was told of.
  bool RowsPatched() const { return rowsPatched_; }
  // Why the last ReadChangedRows returned false ("" after a patch).
  const std::string& FeedNote() const { return feedNote_; }

 protected:
  void OpenCursor() override;

 private:
  void OpenWatched();
  void ReadCursor(platform_internal::DatabaseImpl& connection);
  std::unique_ptr<platform_internal::ChangeWatch> MakeWatch();
  class Lines;
  struct Statement;
  std::string databaseName_;
  std::unique_ptr<TStrings> sql_;
  std::vector<TParam> params_;
  bool prepared_ = false;
  int rowsAffected_ = -1;
  std::optional<RowTexts> returned_;
  bool inWrite_ = false;
  std::unique_ptr<platform_internal::ChangeWatch> watch_;
  // The change log's position before the last full read or patch ("" for
  // none), and the statement it was taken for.
  std::string feedPosition_;
  std::string feedNote_;
  bool rowsPatched_ = false;
  // Whether the order column sorts by bytes, asked once per full read:
  // -1 not yet asked.
  int feedBytes_ = -1;
};

// Registers TQuery and its properties for designs.
void RegisterQueryClass();
