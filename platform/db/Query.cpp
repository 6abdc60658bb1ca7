#include "Query.h"

#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <memory>
#include <limits>

#include "../DesignRegistry.h"
#include "../Events.h"
#include "../Exceptions.h"
#include "../SysUtils.h"
#include "../internal/DesignSetters.h"
#include "Database.h"
#include "internal/ChangeFeed.h"
#include "internal/ChangeWatch.h"
#include "internal/DataSetImpl.h"
#include "internal/DatabaseImpl.h"
#include "internal/Engine.h"
#include "internal/ResultCache.h"
#include "internal/SharedKeyedRead.h"
#include "../Translate.h"

using platform_internal::DataSetImpl;

// The statement's lines: any change closes the query and drops its
// prepared form.
class TQuery::Lines : public TStringList {
 public:
  explicit Lines(TQuery& query) : query_(query) {}
  void SetStrings(int index, const std::string& s) override {
    Changing();
    TStringList::SetStrings(index, s);
  }
  int AddObject(const std::string& s, TObject* object) override {
    Changing();
    return TStringList::AddObject(s, object);
  }
  void Clear() override {
    Changing();
    TStringList::Clear();
  }

 private:
  void Changing() {
    query_.Close();
    query_.UnPrepare();
  }
  TQuery& query_;
};

TQuery::TQuery(TComponent* owner) : TDataSet(owner), sql_(std::make_unique<Lines>(*this)) {}

TQuery::~TQuery() {
  // A transaction left open ends without its changes.
  try {
    EndWrite(false);
  } catch (...) {
    // A rollback raises nothing; nothing else is left to end.
  }
  Close();
}

bool TQuery::TablesChanged() const { return watch_ && watch_->Changed(); }

std::string TQuery::WatchNote() const { return watch_ ? watch_->Note() : std::string(); }

// The watch reaches the query's connection through its database component
// (which may be gone or closed meanwhile), and tells the query's handlers.
std::unique_ptr<platform_internal::ChangeWatch> TQuery::MakeWatch() {
  auto connection = [this]() -> platform_internal::DatabaseImpl* {
    TDatabase* database = TDatabase::Find(databaseName_);
    return database && database->Connected() ? &database->Impl() : nullptr;
  };
  platform_internal::ChangeSink sink;
  sink.open = [this] { return Active(); };
  sink.wanted = [this] { return static_cast<bool>(OnTablesChanged); };
  sink.changed = [this] { CallEventHandler(OnTablesChanged, this); };
  sink.current = [this] { CallEventHandler(OnTablesCurrent, this); };
  return std::make_unique<platform_internal::ChangeWatch>(std::move(connection), std::move(sink));
}

TStrings& TQuery::SQL() { return *sql_; }

namespace {

// Finds the ":name" placeholders outside quoted text ('...' with '' for an
// apostrophe, "..."). Returns the text with each placeholder replaced by
// "?" and the names in order of appearance. "::" (a type cast) is kept.
//
// Written here rather than left to Qt's binding because Prepare must list
// the parameters, in the text's order, before any connection sees the
// statement: Qt finds placeholders only inside QSqlQuery::prepare on an
// open connection (a round trip to a PostgreSQL server), and the same scan
// then gives Qt the positional text, so the parameters bound are exactly
// the ones Params reported.
//
// With `numbered`, each placeholder becomes $1, $2, ... instead, as
// PostgreSQL writes parameters.
std::string ParsePlaceholders(const std::string& text, std::vector<std::string>& names, bool numbered = false) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // Up to the closing quote; a doubled quote stays inside.
      std::size_t j = i + 1;
      while (j < n) {
        if (text[j] == c) {
          if (j + 1 < n && text[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const std::size_t end = std::min(n, j + 1);
      out.append(text, i, end - i);
      i = end;
    } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
      out += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && isNameChar(text[i + 1])) {
      std::size_t j = i + 1;
      while (j < n && isNameChar(text[j])) ++j;
      names.push_back(text.substr(i + 1, j - i - 1));
      if (numbered) out += '$' + std::to_string(names.size());
      else out += '?';
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

platform_internal::DatabaseImpl& ConnectionOf(const std::string& databaseName, const std::string& queryName) {
  TDatabase* db = TDatabase::Find(databaseName);
  if (!db)
    throw EDatabaseError(queryName + ": no database component has the database name '" + databaseName + "'");
  // A query may be opened before its database component has reached its
  // loaded step (a later component of the form): it connects it.
  if (!db->Connected()) db->Open();
  return db->Impl();
}

// What a lost connection meant for the statement that found it.
enum class Lost { ByARead, BeforeAChange, DuringAChange };

// Opens a lost connection again, with the alias's settings. A read may
// then run again. A change is never run twice, so for one this raises
// what became of it, unless an earlier failure has already said that the
// server could not be reached and nothing was sent since. When the server
// cannot be reached, it raises that, naming the alias.
void Restore(platform_internal::DatabaseImpl& connection, Lost lost) {
  const bool told = connection.lossReported;
  const std::string cause = platform_internal::Reconnect(connection);
  connection.lossReported = !cause.empty();
  const char* outcome = lost == Lost::BeforeAChange   ? TR_NOOP("Database", "the change was not made")
                        : lost == Lost::DuringAChange ? TR_NOOP("Database", "it is not known whether the change was made")
                                                      : nullptr;
  if (!cause.empty()) {
    const std::string text =
        outcome ? TrArgs(Tr("Database", "The database server of alias '%1' cannot be reached; %2. Try again "
                                        "later.\n(%3)"),
                         {connection.params.name, Tr("Database", outcome), cause})
                : TrArgs(Tr("Database", "The database server of alias '%1' cannot be reached. Try again later.\n(%2)"),
                         {connection.params.name, cause});
    throw EDatabaseError(text, TDbErrorKind::Unreachable, "");
  }
  if (outcome && !(told && lost == Lost::BeforeAChange))
    throw EDatabaseError(TrArgs(Tr("Database", "The connection to the database was lost and has been restored; %1."),
                                {Tr("Database", outcome)}),
                         TDbErrorKind::ConnectionLost, "");
}

}  // namespace

void TQuery::Prepare() {
  std::vector<std::string> names;
  ParsePlaceholders(sql_->Text(), names);
  params_.clear();
  for (auto& name : names) {
    TParam p;
    p.name_ = name;
    params_.push_back(std::move(p));
  }
  prepared_ = true;
}

void TQuery::UnPrepare() {
  prepared_ = false;
  params_.clear();
}

TParam& TQuery::Params(int index) {
  if (index < 0 || index >= ParamCount()) throw EListError();
  return params_[static_cast<std::size_t>(index)];
}

namespace {

bool IsIntegerType(int typeId) {
  switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

// True when a value is stored as an integer: an integer type, or an
// unsigned 64-bit one that fits.
bool HoldsInteger(const QVariant& v) {
  const int type = v.typeId();
  return !v.isNull() && (IsIntegerType(type) || (type == QMetaType::ULongLong &&
                         v.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())));
}

// The text of a value that is not stored as an integer: a date or a time as
// the engine wrote it, where Qt's value of it is not exact
// (Engine::ValueText), else Qt's text of it.
QByteArray ValueBytes(const platform_internal::Engine& engine, const QSqlQuery& q, int column, const QVariant& v) {
  const int type = v.typeId();
  QByteArray text;
  const bool dateOrTime = type == QMetaType::QDate || type == QMetaType::QTime || type == QMetaType::QDateTime;
  if (!dateOrTime || !engine.ValueText(q, column, text))
    text = type == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
  return text;
}

}  // namespace

// Runs the query's statement: as it stands, or prepared with the parameters
// bound by position. A failure raises EDBEngineError with the database's
// message. (A member class of TQuery, so that it reads the parameters.)
namespace {

// The current row of q, in the text of a query's fields (a NULL as none).
TQuery::RowTexts RowOf(const QSqlQuery& q, const platform_internal::DatabaseImpl& connection) {
  TQuery::RowTexts row;
  const int columns = q.record().count();
  for (int i = 0; i < columns; ++i) {
    const QVariant v = q.value(i);
    if (v.isNull()) {
      row.emplace_back();
      continue;
    }
    // In the text that the list's reader gives the same value.
    const QByteArray text = HoldsInteger(v) ? QByteArray::number(v.toLongLong()) : ValueBytes(*connection.engine, q, i, v);
    row.emplace_back(std::string(text.constData(), static_cast<std::size_t>(text.size())));
  }
  return row;
}

}  // namespace

struct TQuery::Statement {
  static void Run(QSqlQuery& q, const TQuery& query, const platform_internal::DatabaseImpl& connection) {
    const std::string text = query.sql_->Text();
    bool ok;
    if (!query.prepared_) {
      ok = q.exec(QString::fromStdString(text));
    } else {
      std::vector<std::string> names;
      const std::string positional = ParsePlaceholders(text, names);
      ok = q.prepare(QString::fromStdString(positional));
      if (ok) {
        for (const TParam& p : query.params_) {
          if (p.null_) q.addBindValue(QVariant());
          else if (p.isInteger_) q.addBindValue(p.integer_);
          else q.addBindValue(QString::fromStdString(p.text_));
        }
        ok = q.exec();
      }
    }
    if (!ok) throw platform_internal::EngineError(q.lastError(), connection);
  }

  // Runs a prepared query's statement on the engine's own path when it has
  // one (Engine::RunWithParams): false when it left it to Qt SQL. A failure
  // raises EDBEngineError as Run does.
  static bool RunOwn(const TQuery& query, const platform_internal::DatabaseImpl& connection, bool readRows,
                     platform_internal::ParamRun& out) {
    if (!query.prepared_) return false;
    std::vector<std::string> names;
    const std::string numbered = ParsePlaceholders(query.sql_->Text(), names, true);
    std::vector<platform_internal::StatementParam> values;
    values.reserve(query.params_.size());
    for (const TParam& p : query.params_) {
      platform_internal::StatementParam v;
      v.null = p.null_;
      v.isInteger = p.isInteger_;
      v.integer = p.integer_;
      v.text = p.text_;
      values.push_back(std::move(v));
    }
    if (!connection.engine->RunWithParams(connection.db, numbered, values, readRows, out)) return false;
    if (out.failed) {
      // Worded as a failure that Qt's driver reports.
      const QSqlError error(QString(), QString::fromStdString(out.text), QSqlError::StatementError,
                            QString::fromStdString(out.code));
      throw platform_internal::EngineError(out.code, platform_internal::DbErrorText(error), out.connectionOpen,
                                           connection);
    }
    return true;
  }
};

namespace {

// Notes, however the statement ends, whether it left a transaction open.
struct StatementScope {
  explicit StatementScope(platform_internal::DatabaseImpl& c) : connection(c) {
    platform_internal::BeforeStatement(connection);
  }
  ~StatementScope() { platform_internal::AfterStatement(connection); }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;
  platform_internal::DatabaseImpl& connection;
};

}  // namespace

void TQuery::OpenCursor() {
  if (!OnTablesChanged) watch_.reset();
  else if (!watch_) watch_ = MakeWatch();
  try {
    OpenWatched();
  } catch (...) {
    // The rows are not current: the watch has the read tried again.
    if (watch_) watch_->ReadFailed();
    throw;
  }
}

void TQuery::OpenWatched() {
  platform_internal::DatabaseImpl& connection = ConnectionOf(databaseName_, Name());
  const StatementScope scope(connection);
  // A read runs again once on a connection opened again after it was lost.
  bool restored = false;
  if (!platform_internal::ConnectionAlive(connection)) {
    Restore(connection, Lost::ByARead);
    restored = true;
  }
  for (;;) {
    try {
      if (watch_) watch_->BeforeRead(connection);
      feedPosition_.clear();
      feedBytes_ = -1;
      if (watch_ && params_.empty())
        if (const auto feed = platform_internal::ParseFeedQuery(sql_->Text()); feed.served)
          feedPosition_ = connection.engine->ChangeLogPosition(connection.db, feed.table);
      ReadCursor(connection);
      if (watch_) watch_->AfterRead(*Impl().rows);
      return;
    } catch (const EDatabaseError& e) {
      if (e.Kind() != TDbErrorKind::ConnectionLost || restored) throw;
    }
    Restore(connection, Lost::ByARead);
    restored = true;
  }
}

void TQuery::ReadCursor(platform_internal::DatabaseImpl& connection) {
  QSqlDatabase db = connection.db;
  DataSetImpl& impl = Impl();
  // A statement without parameters is read by the engine's own reader when
  // it takes it (and its rows reused while the data is unchanged).
  if (params_.empty()) {
    if (platform_internal::SharedRows rows = platform_internal::ReadRows(*connection.engine, db, sql_->Text())) {
      impl.rows = std::move(rows);
      return;
    }
  }
  // A statement with parameters, on the engine's own path where it has one.
  platform_internal::ParamRun run;
  if (Statement::RunOwn(*this, connection, true, run)) {
    if (!run.returnsRows || !run.rows) throw EDatabaseError(Name() + ": the statement returns no rows");
    impl.rows = std::move(run.rows);
    return;
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  Statement::Run(q, *this, connection);
  if (!q.isSelect()) throw EDatabaseError(Name() + ": the statement returns no rows");
  const QSqlRecord record = q.record();
  const int columns = record.count();
  auto rows = std::make_shared<platform_internal::RowSet>(columns);
  rows->tables = connection.engine->ResultTables(q);
  for (int i = 0; i < columns; ++i) {
    std::string name;
    if (!connection.engine->ColumnName(q, i, name)) name = record.fieldName(i).toStdString();
    rows->columnNames.push_back(std::move(name));
    rows->integerColumns.push_back(IsIntegerType(record.field(i).metaType().id()));
  }
  platform_internal::RowStore& store = rows->store;
  std::vector<QVariant> values(static_cast<std::size_t>(columns));
  std::vector<QByteArray> texts(static_cast<std::size_t>(columns));
  std::vector<bool> integers(static_cast<std::size_t>(columns));
  while (q.next()) {
    std::size_t bound = 0;
    for (int i = 0; i < columns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      QVariant& v = values[k];
      v = q.value(i);
      integers[k] = HoldsInteger(v);
      if (v.isNull() || integers[k]) {
        bound += platform_internal::RowStore::IntegerBound();
        continue;
      }
      texts[k] = ValueBytes(*connection.engine, q, i, v);
      bound += platform_internal::RowStore::TextBound(static_cast<std::size_t>(texts[k].size()));
    }
    store.BeginRow(bound);
    for (int i = 0; i < columns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (values[k].isNull()) store.PutNull();
      else if (integers[k]) store.PutInteger(values[k].toLongLong());
      else store.PutText(texts[k].constData(), static_cast<std::size_t>(texts[k].size()));
    }
    store.EndRow();
  }
  if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
    throw platform_internal::EngineError(q.lastError(), connection);
  // Done with the statement: it holds no lock once the rows are copied.
  q.finish();
  impl.rows = std::move(rows);
}

namespace {

// True when the statement's first word makes it a change of rows.
bool IsChange(const std::string& sql) {
  std::size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
  return word == "insert" || word == "update" || word == "delete" || word == "merge" || word == "with";
}

// A change on a connection whose engine has statement settings
// (Engine::StatementSettings) runs under them: in a transaction of its own
// (BEGIN, the settings, the statement, COMMIT: one statement alone in its
// transaction, as autocommit runs it), or after them inside the user's
// transaction, which they then hold for alone.
class ChangeSettings {
 public:
  ChangeSettings(platform_internal::DatabaseImpl& connection, const std::string& sql) : connection_(connection) {
    const std::string settings = IsChange(sql) ? connection.engine->StatementSettings(connection.db) : "";
    if (settings.empty()) return;
    own_ = !connection.engine->InTransaction(connection.db);
    if (own_) Run("BEGIN");
    try {
      Run(settings);
    } catch (...) {
      End();
      throw;
    }
  }
  ~ChangeSettings() { End(); }
  ChangeSettings(const ChangeSettings&) = delete;
  ChangeSettings& operator=(const ChangeSettings&) = delete;

  // After the statement ran: commits the transaction of its own.
  void Commit() {
    if (!own_) return;
    own_ = false;
    Run("COMMIT");
  }

 private:
  void Run(const std::string& sql) {
    QSqlQuery q(connection_.db);
    if (!q.exec(QString::fromStdString(sql))) {
      own_ = own_ && connection_.engine->InTransaction(connection_.db);
      throw platform_internal::EngineError(q.lastError(), connection_);
    }
  }
  // Rolls back the transaction of its own, when it is still open.
  void End() {
    if (!own_) return;
    own_ = false;
    if (!connection_.engine->InTransaction(connection_.db)) return;
    QSqlQuery q(connection_.db);
    q.exec(QStringLiteral("ROLLBACK"));
  }

  platform_internal::DatabaseImpl& connection_;
  bool own_ = false;
};

}  // namespace

void TQuery::ExecSQL() {
  platform_internal::DatabaseImpl& connection = ConnectionOf(databaseName_, Name());
  const StatementScope scope(connection);
  rowsAffected_ = -1;
  returned_.reset();
  platform_internal::NoteWrite(connection);
  // Found before anything was sent: the statement has not run.
  if (!platform_internal::ConnectionAlive(connection)) Restore(connection, Lost::BeforeAChange);
  {
    std::unique_ptr<ChangeSettings> settings;
    try {
      settings = std::make_unique<ChangeSettings>(connection, sql_->Text());
    } catch (const EDatabaseError& e) {
      if (e.Kind() != TDbErrorKind::ConnectionLost) throw;
      // Nothing of the change was sent.
      Restore(connection, Lost::BeforeAChange);
      settings = std::make_unique<ChangeSettings>(connection, sql_->Text());
    }
    QSqlQuery q(connection.db);
    q.setForwardOnly(true);
    try {
      platform_internal::ParamRun run;
      if (Statement::RunOwn(*this, connection, false, run)) {
        rowsAffected_ = static_cast<int>(run.rowsAffected);
      } else {
        Statement::Run(q, *this, connection);
        rowsAffected_ = q.numRowsAffected();
        if (q.isSelect() && q.next()) returned_ = RowOf(q, connection);
        q.finish();
      }
      settings->Commit();
      return;
    } catch (const EDatabaseError& e) {
      if (e.Kind() != TDbErrorKind::ConnectionLost) throw;
    }
  }
  // Lost while the statement ran: whether the server ran it is not known.
  Restore(connection, Lost::DuringAChange);
}

// ---- A write over one row as it was read ----

namespace {

// Runs a statement that returns no rows on the connection.
void RunText(platform_internal::DatabaseImpl& connection, const std::string& sql) {
  // A transaction begun here is noted on a shared connection, as one that
  // a statement leaves open.
  const StatementScope scope(connection);
  QSqlQuery q(connection.db);
  q.setForwardOnly(true);
  if (!q.exec(QString::fromStdString(sql))) throw platform_internal::EngineError(q.lastError(), connection);
  q.finish();
}

// The first row that `sql` reads, in the text of a query's fields.
std::optional<TQuery::RowTexts> ReadOne(platform_internal::DatabaseImpl& connection, const std::string& sql) {
  const StatementScope scope(connection);
  QSqlQuery q(connection.db);
  q.setForwardOnly(true);
  if (!q.exec(QString::fromStdString(sql))) throw platform_internal::EngineError(q.lastError(), connection);
  if (!q.next()) {
    if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
      throw platform_internal::EngineError(q.lastError(), connection);
    return std::nullopt;
  }
  TQuery::RowTexts row = RowOf(q, connection);
  q.finish();
  return row;
}

}  // namespace

void TQuery::BeginWrite() {
  platform_internal::DatabaseImpl& connection = ConnectionOf(databaseName_, Name());
  if (!platform_internal::ConnectionAlive(connection)) Restore(connection, Lost::BeforeAChange);
  try {
    RunText(connection, connection.engine->BeginWriteStatement());
  } catch (const EDatabaseError& e) {
    if (e.Kind() != TDbErrorKind::ConnectionLost) throw;
    // Nothing was written: said as for a statement that found the
    // connection lost before it was sent.
    Restore(connection, Lost::BeforeAChange);
    RunText(connection, connection.engine->BeginWriteStatement());
  }
  inWrite_ = true;
  // What the engine sets for each change's own transaction (the bound on
  // lock waits behind a pooler) holds for this one's locked read too.
  const std::string settings = connection.engine->StatementSettings(connection.db);
  if (!settings.empty()) RunText(connection, settings);
}

std::optional<TQuery::RowTexts> TQuery::ReadRow(const std::string& select, RowLock lock) {
  platform_internal::DatabaseImpl& connection = ConnectionOf(databaseName_, Name());
  const platform_internal::Engine& engine = *connection.engine;
  if (lock == RowLock::None || !inWrite_) {
    // A read on the side opens no lost connection again: the next
    // statement or read of a query finds it lost and says so.
    if (!platform_internal::ConnectionAlive(connection))
      throw EDatabaseError("The connection to the database was lost.", TDbErrorKind::ConnectionLost, "");
    return ReadOne(connection, select);
  }
  try {
    return ReadOne(connection, engine.LockingRead(select, lock == RowLock::ForDelete));
  } catch (const EDatabaseError& e) {
    if (e.Kind() == TDbErrorKind::ConnectionLost) {
      inWrite_ = false;
      Restore(connection, Lost::BeforeAChange);
      throw EDatabaseError("The connection to the database was lost and has been restored; the change was not made.",
                           TDbErrorKind::ConnectionLost, "");
    }
    if (!engine.RefusedAsReadOnly(e.ErrorCode())) throw;
  }
  // A transaction that may not write locks nothing, and nothing can be
  // written in it: the row as it stands now.
  RunText(connection, "ROLLBACK");
  RunText(connection, engine.BeginWriteStatement());
  return ReadOne(connection, select);
}

void TQuery::EndWrite(bool commit) {
  if (!inWrite_) return;
  inWrite_ = false;
  TDatabase* database = TDatabase::Find(databaseName_);
  if (!database || !database->Connected()) return;
  platform_internal::DatabaseImpl& connection = database->Impl();
  if (commit) {
    try {
      RunText(connection, "COMMIT");
      platform_internal::NoteChange();
      return;
    } catch (const EDatabaseError&) {
      try {
        RunText(connection, "ROLLBACK");
      } catch (const EDatabaseError&) {
        // The transaction ended with the failure.
      }
      throw;
    }
  }
  try {
    RunText(connection, "ROLLBACK");
  } catch (const EDatabaseError&) {
    // A broken connection has ended the transaction already.
  }
}

// "Active" waits for the loaded step, which runs in component order; a
// query that opens there before its database component has had its own
// loaded step connects that database itself.
void RegisterQueryClass() {
  TDesignClass query;
  query.create = platform_internal::Factory<TQuery>();
  query.properties["DatabaseName"] = platform_internal::StringSetter(&TQuery::SetDatabaseName);
  query.properties["SQL"] = platform_internal::StringsSetter(&TQuery::SQL);
  query.properties["Active"] = platform_internal::BooleanSetter(&TQuery::SetActiveOnLoad);
  query.properties["AfterOpen"] = platform_internal::HandlerSetter(&TQuery::AfterOpen);
  RegisterDesignClass("TQuery", query);
}

namespace {

// More changed rows than this make a full read: the keyed read's text and
// the steps grow with them, the full read does not.
constexpr std::size_t kMostChangedRows = 256;

int ColumnOf(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (CompareText(names[i], name) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool TQuery::ReadChangedRows(const std::vector<std::string>& keyFields,
                             const std::function<void(const TRowEdit&)>& edited, int likelyRow) {
  using namespace platform_internal;
  auto refuse = [this](const char* why) {
    feedNote_ = why;
    return false;
  };
  if (!Active() || !watch_) return refuse("the query is not open and watched");
  if (!params_.empty()) return refuse("the list query has parameters");
  const FeedQuery feed = ParseFeedQuery(sql_->Text());
  if (!feed.served) return refuse(feed.why.c_str());
  if (feedPosition_.empty()) return refuse("no change log for the table (its triggers are missing)");
  DataSetImpl& impl = Impl();
  const std::vector<std::string>& names = impl.rows->columnNames;
  const int orderColumn = ColumnOf(names, feed.orderColumn);
  std::vector<int> keyColumns;
  std::vector<std::string> keyNames;
  for (const std::string& field : keyFields) {
    keyColumns.push_back(ColumnOf(names, field));
    if (keyColumns.back() < 0) return refuse("the key is not among the list's columns");
    keyNames.push_back(names[static_cast<std::size_t>(keyColumns.back())]);
  }
  if (orderColumn < 0) return refuse("the order column is not among the list's columns");
  if (keyColumns.empty()) return refuse("the list has no key");
  // An order of more than one column (a column then the key's columns, or
  // the key's columns alone): the patch breaks ties by the key, comparing
  // integers by value as the engine sorts them; a text key column could
  // sort by another collation, so the key's columns after the first must
  // be integers.
  if (const std::string why = FeedOrderRefusal(feed, keyFields); !why.empty()) return refuse(why.c_str());
  std::vector<int> integerColumns;  // compared as integers: must hold integers
  for (const std::string& name : feed.thenBy) {
    const int k = ColumnOf(names, name);
    if (k < 0 || !impl.rows->integerColumns[static_cast<std::size_t>(k)])
      return refuse("the list is ordered by a key column that is not an integer");
    integerColumns.push_back(k);
  }
  // A list ordered by its integer key first: the order column by value.
  const bool integerOrder = orderColumn == keyColumns[0] && impl.rows->integerColumns[static_cast<std::size_t>(orderColumn)];
  if (integerOrder) integerColumns.push_back(orderColumn);
  if (!integerOrder && impl.RowCount() > 1 && !impl.rows->store.ColumnInByteOrder(orderColumn))
    return refuse("the order column is not text in byte order");
  try {
    DatabaseImpl& connection = ConnectionOf(databaseName_, Name());
    const StatementScope scope(connection);
    if (!ConnectionAlive(connection)) return refuse("the connection is lost");
    const Engine& engine = *connection.engine;
    if (feedBytes_ < 0)
      feedBytes_ = engine.OrdersByBytes(connection.db, feed.table, names[static_cast<std::size_t>(orderColumn)]) ? 1 : 0;
    if (feedBytes_ == 0) return refuse("the order column's collation is not byte order");
    watch_->BeforeRead(connection);
    FeedKeys keys;
    if (!engine.ReadChangeLog(connection.db, feedPosition_, feed.table, kMostChangedRows, keys)) {
      feedPosition_.clear();
      return refuse("the change log has a gap, a changed schema or cannot be read");
    }
    if (keys.many) return refuse("more changed rows than a keyed read is worth");
    if (!keys.keys.empty()) {
      SharedRows changed = ReadKeyedShared(engine, connection.db, KeyedRead(sql_->Text(), keyNames, keys),
                                           keys.shareable ? keys.position : std::string());
      if (!changed || changed->columnNames != names) return refuse("the keyed read did not give the list's columns");
      // A value of an integer key's column that is not an integer (SQLite
      // keeps what does not convert) would not sort as the patch sorts it.
      for (std::size_t r = 0; r < changed->store.RowCount(); ++r)
        for (int k : integerColumns)
          if (changed->store.Get(r, k).tag == RowStore::Text)
            return refuse("the list is ordered by a key column that is not an integer");
      SharedRows rows = impl.rows;
      std::string why;
      const bool patched = PatchRows(
          rows, changed, keys, keyColumns, orderColumn, engine.NullsFirst(),
          [&](const RowEdit& e) {
            impl.rows = rows;
            impl.current = e.row;
            impl.bof = e.row == 0;
            impl.eof = e.row >= impl.RowCount();
            if (edited) edited({e.kind == RowEdit::Inserted, static_cast<int>(e.row)});
          },
          why, likelyRow);
      if (!patched) {
        feedNote_ = why;
        return false;
      }
    }
    feedPosition_ = keys.position;
  } catch (const EDatabaseError&) {
    return refuse("the change log could not be read");
  }
  feedNote_.clear();
  First();
  watch_->AfterRead(*impl.rows);
  if (AfterOpen) {
    struct Patched {
      bool& flag;
      ~Patched() { flag = false; }
    } patched{rowsPatched_ = true};
    AfterOpen(this);
  }
  return true;
}
