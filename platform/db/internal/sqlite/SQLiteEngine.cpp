// The SQLite engine: what the library asks of SQLite, and its look for
// changes (the data version of the query's own connection).

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlResult>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "../../../SysUtils.h"
#include "../DatabaseImpl.h"
#include "../Engine.h"
#include "../ForeignKeys.h"
#include "../SchemaRead.h"
#include "SQLite.h"

namespace platform_internal {

namespace {

std::string Str(const QString& s) { return s.toStdString(); }

// The kind of a column from the type that SQLite declares for it. Qt's
// record maps only a few declared names (integer, int, real, blob, ...)
// and gives everything else, BIGINT and VARCHAR(20) among them, as text;
// SQLite's own affinity rules decide here, in their order, with dates and
// booleans told apart within the numeric affinity.
TColumnKind SqliteKind(const QString& declared) {
  const QString t = declared.toUpper();
  if (t.contains(QLatin1String("INT"))) return TColumnKind::Integer;
  if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
      t.contains(QLatin1String("TEXT")))
    return TColumnKind::Text;
  if (t.contains(QLatin1String("BLOB"))) return TColumnKind::Binary;
  // A column without a declared type takes any value.
  if (t.trimmed().isEmpty()) return TColumnKind::Other;
  if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
      t.contains(QLatin1String("DOUB")))
    return TColumnKind::Decimal;
  if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) return TColumnKind::DateTime;
  if (t.contains(QLatin1String("BOOL"))) return TColumnKind::Boolean;
  return TColumnKind::Decimal;
}

// The "(n)" of a declared VARCHAR(n), -1 without one.
int DeclaredWidth(const QString& declared) {
  static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d{1,9})"));
  const QRegularExpressionMatch m = width.match(declared);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// SQLite: the name as the catalogue keeps it, the declared types, which
// columns have a default (PRAGMA table_info; Qt's record gives an empty
// text for both a missing default and an empty one) and the row id.
void CompleteSqlite(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) {
  QSqlQuery q(db);
  // A qualified name: "main.", "temp." or an attached database's name.
  const QString in = schema.Schema.empty() ? QString()
                                           : EscapedIdentifier(db, schema.Schema, QSqlDriver::TableName) +
                                                 QLatin1Char('.');
  const QString master = in.isEmpty() ? QStringLiteral("sqlite_master") : in + QStringLiteral("sqlite_master");
  q.prepare(QStringLiteral("SELECT name FROM ") + master +
            QStringLiteral(" WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE"));
  q.addBindValue(QString::fromStdString(schema.Name));
  if (q.exec() && q.next()) schema.Name = Str(q.value(0).toString());
  q.finish();
  if (!schema.Schema.empty()) {
    // The bare name finds the first database that has the table, temp
    // first, then main, then the attached ones in their order.
    std::vector<std::string> order;
    if (q.exec(QStringLiteral("PRAGMA database_list")))
      while (q.next()) order.push_back(Str(q.value(1).toString()));
    q.finish();
    std::stable_partition(order.begin(), order.end(), [](const std::string& d) { return d == "temp"; });
    for (const std::string& d : order) {
      QSqlQuery has(db);
      has.prepare(QStringLiteral("SELECT 1 FROM ") + EscapedIdentifier(db, d, QSqlDriver::TableName) +
                  QStringLiteral(".sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE"));
      has.addBindValue(QString::fromStdString(schema.Name));
      if (!has.exec() || !has.next()) continue;
      schema.ReachedByName = CompareText(d, schema.Schema) == 0;
      break;
    }
  }
  if (!q.exec(QStringLiteral("PRAGMA ") + in + QStringLiteral("table_info(") +
              EscapedIdentifier(db, schema.Name, QSqlDriver::TableName) + QLatin1Char(')')))
    SchemaFailure(alias, "cannot read the columns of " + schema.Name);
  while (q.next()) {
    const std::string name = Str(q.value(1).toString());
    for (TColumnSchema& c : schema.Columns) {
      if (CompareText(c.Name, name) != 0) continue;
      const QString declared = q.value(2).toString();
      c.TypeName = Str(declared);
      c.Kind = SqliteKind(declared);
      // Only the one key column declared INTEGER is the row id, which
      // SQLite numbers itself; Qt's record marks every INTEGER key column.
      c.Generated = c.Key && schema.PrimaryKey.size() == 1 &&
                    declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
      if (c.Kind == TColumnKind::Text) c.Width = DeclaredWidth(declared);
      c.HasDefault = !q.value(4).isNull();
      c.Default = c.HasDefault ? Str(q.value(4).toString()) : "";
      // NUMERIC(10,2), DECIMAL(8,2): the second number.
      static const QRegularExpression scale(QStringLiteral("\\(\\s*\\d+\\s*,\\s*(\\d{1,4})\\s*\\)"));
      if (const QRegularExpressionMatch m = scale.match(declared); m.hasMatch() && c.Kind == TColumnKind::Decimal)
        c.Scale = m.captured(1).toInt();
      c.TypeChecked = false;
      c.Uuid = declared.trimmed().compare(QLatin1String("UUID"), Qt::CaseInsensitive) == 0;
      if (c.Uuid) c.TextWidth = 36;
    }
  }
  q.finish();
  // A column alone in a unique index without a condition.
  std::vector<std::string> uniqueIndexes;
  if (q.exec(QStringLiteral("PRAGMA ") + in + QStringLiteral("index_list(") + EscapedIdentifier(db, schema.Name, QSqlDriver::TableName) +
             QLatin1Char(')')))
    while (q.next())
      if (q.value(2).toInt() == 1 && q.value(4).toInt() == 0) uniqueIndexes.push_back(Str(q.value(1).toString()));
  q.finish();
  for (const std::string& index : uniqueIndexes) {
    if (!q.exec(QStringLiteral("PRAGMA ") + in + QStringLiteral("index_info(") + EscapedIdentifier(db, index, QSqlDriver::TableName) +
                QLatin1Char(')')))
      continue;
    std::vector<std::string> names;
    while (q.next()) names.push_back(Str(q.value(2).toString()));
    q.finish();
    if (names.size() != 1) continue;
    for (TColumnSchema& c : schema.Columns)
      if (CompareText(c.Name, names[0]) == 0) c.Unique = true;
  }
  // A view takes changes only through its INSTEAD OF triggers, and its
  // INSTEAD OF INSERT trigger may fill any column (a trigger before an
  // INSERT into a table cannot change the row).
  q.prepare(QStringLiteral("SELECT type, (SELECT group_concat(upper(sql), ' ') FROM ") + master +
            QStringLiteral(" t WHERE t.type = 'trigger' AND t.tbl_name = m.name COLLATE NOCASE) FROM ") + master +
            QStringLiteral(" m WHERE m.name = ? COLLATE NOCASE AND m.type IN ('table', 'view')"));
  q.addBindValue(QString::fromStdString(schema.Name));
  if (q.exec() && q.next()) {
    const QString triggers = q.value(1).toString().simplified();
    auto has = [&](const char* words) { return triggers.contains(QLatin1String(words)); };
    if (q.value(0).toString() == QLatin1String("view")) {
      schema.Kind = TRelationKind::View;
      schema.Insertable = has("INSTEAD OF INSERT");
      schema.Updatable = has("INSTEAD OF UPDATE");
      schema.Deletable = has("INSTEAD OF DELETE");
    }
    const bool filled = has("INSTEAD OF INSERT");
    for (TColumnSchema& c : schema.Columns) c.TriggerFilled = filled;
  }
}

// Words that SQLite gives a meaning of its own, which a bare name must not
// be (the engine's keyword list; Qt SQL offers no way to ask for it).
const std::set<std::string>& SqliteKeywords() {
  static const std::set<std::string> words = {
      "abort", "action", "add", "after", "all", "alter", "always", "analyze", "and", "as", "asc",
      "attach", "autoincrement", "before", "begin", "between", "by", "cascade", "case", "cast",
      "check", "collate", "column", "commit", "conflict", "constraint", "create", "cross",
      "current", "current_date", "current_time", "current_timestamp", "database", "default",
      "deferrable", "deferred", "delete", "desc", "detach", "distinct", "do", "drop", "each",
      "else", "end", "escape", "except", "exclude", "exclusive", "exists", "explain", "fail",
      "filter", "first", "following", "for", "foreign", "from", "full", "generated", "glob",
      "group", "groups", "having", "if", "ignore", "immediate", "in", "index", "indexed",
      "initially", "inner", "insert", "instead", "intersect", "into", "is", "isnull", "join",
      "key", "last", "left", "like", "limit", "match", "materialized", "natural", "no", "not",
      "nothing", "notnull", "null", "nulls", "of", "offset", "on", "or", "order", "others",
      "outer", "over", "partition", "plan", "pragma", "preceding", "primary", "query", "raise",
      "range", "recursive", "references", "regexp", "reindex", "release", "rename", "replace",
      "restrict", "returning", "right", "rollback", "row", "rows", "savepoint", "select", "set",
      "table", "temp", "temporary", "then", "ties", "to", "transaction", "trigger", "unbounded",
      "union", "unique", "update", "using", "vacuum", "values", "view", "virtual", "when",
      "where", "window", "with", "without"};
  return words;
}

class Sqlite final : public Engine {
 public:
  const char* QtDriver() const override { return "QSQLITE"; }
  std::string Connect(QSqlDatabase& db, const TAliasParams& params) const override {
    return ConnectSQLite(db, params);
  }
  bool Alive(const QSqlDatabase&) const override { return true; }

  TDbErrorKind ErrorKind(const std::string& code, bool) const override { return SQLiteErrorKind(code); }
  std::string FileFault(const std::string& code, const std::string& file, const std::string& text) const override {
    return SQLiteFileFault(code, file, text);
  }

  TNameRule NameRule() const override { return TNameRule::IgnoreCase; }
  bool IsKeyword(DatabaseImpl&, const std::string& word) const override { return SqliteKeywords().count(word) != 0; }
  void CompleteSchema(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) const override {
    CompleteSqlite(db, schema, alias);
  }
  void ReadForeignKeys(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) const override {
    SQLiteForeignKeys(db, schema, alias);
  }
  // LIKE ignores ASCII case, and an index of the column in NOCASE serves it.
  std::string FoldedText(const std::string& column) const override { return column + " COLLATE NOCASE"; }
  std::string FoldedPattern(const std::string& parameter) const override { return parameter; }
  std::string FoldedIndexTerm(const std::string& column) const override { return column + " COLLATE NOCASE"; }

  // The file (a database in memory is the connection's own).
  std::string ReaderKey(const QSqlDatabase& db) const override {
    sqlite3* h = SQLiteHandle(db);
    if (!h) return "";
    const std::uint64_t serial = SQLiteConnectionSerial(h);
    const char* file = sqlite3_db_filename(h, "main");
    return "sqlite\n" + (file && *file ? std::string(file) : "#" + std::to_string(serial));
  }
  SharedRows ReadRaw(const QSqlDatabase& db, const std::string& sql, ReadFacts* facts) const override {
    sqlite3* h = SQLiteHandle(db);
    return h ? ReadSQLite(h, sql, facts) : nullptr;
  }
  std::string StatementSettings(const QSqlDatabase&) const override { return ""; }
  bool InTransaction(const QSqlDatabase&) const override { return false; }
  std::vector<std::uint32_t> ResultTables(const QSqlQuery&) const override { return {}; }
  bool ColumnName(const QSqlQuery& query, int column, std::string& name) const override {
    const QSqlResult* result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || !handle.typeName() || std::strcmp(handle.typeName(), "sqlite3_stmt*") != 0) return false;
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    const char* text = stmt && column >= 0 && column < sqlite3_column_count(stmt) ? sqlite3_column_name(stmt, column) : nullptr;
    if (!text) return false;
    name = text;
    return true;
  }
  // Qt's SQLite driver binds parameters to a statement of the connection's
  // own: nothing outlives it.
  bool RunWithParams(const QSqlDatabase&, const std::string&, const std::vector<StatementParam>&, bool,
                     ParamRun&) const override {
    return false;
  }
  bool ValueText(const QSqlQuery&, int, QByteArray&) const override { return false; }

  std::string ChangeStamp(const QSqlDatabase& db) const override { return SQLiteChangeStamp(SQLiteHandle(db)); }
  // Rows that another connection to the same file read are current while
  // that connection is open with the stamp they were read under, and the
  // statement reads only tables of the main database here too.
  bool KeptRowsCurrent(const std::string& stamp, const QSqlDatabase& db, const std::string& sql) const override {
    sqlite3* h = SQLiteHandle(db);
    sqlite3* reader = SQLiteConnectionOfSerial(SQLiteStampSerial(stamp));
    ReadFacts here;
    return h && reader && SQLiteChangeStamp(reader) == stamp && InspectSQLite(h, sql, &here) && here.shareable;
  }
  std::unique_ptr<ChangeLook> WatchChanges(const DatabaseImpl& connection, ChangeLook::Connection current,
                                           ChangeLook::Found found) const override {
    return MakeSQLiteLook(connection, std::move(current), std::move(found));
  }

  std::string ChangeLogPosition(const QSqlDatabase& db, const std::string& table) const override {
    return SQLiteChangeLogPosition(SQLiteHandle(db), table);
  }
  bool ReadChangeLog(const QSqlDatabase& db, const std::string& position, const std::string& table, std::size_t most,
                     FeedKeys& out) const override {
    return SQLiteReadChangeLog(SQLiteHandle(db), position, table, most, out);
  }
  bool OrdersByBytes(const QSqlDatabase& db, const std::string& table, const std::string& column) const override {
    return SQLiteOrdersByBytes(SQLiteHandle(db), table, column);
  }

  const char* BeginWriteStatement() const override { return "BEGIN IMMEDIATE"; }
  std::string LockingRead(const std::string& select, bool) const override { return select; }
  bool RefusedAsReadOnly(const std::string&) const override { return false; }
};

}  // namespace

const Engine& SQLiteEngine() {
  static const Sqlite engine;
  return engine;
}

}  // namespace platform_internal
