// The PostgreSQL engine: what the library asks of PostgreSQL, and its look
// for changes (the notices of the listening connection).

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

#include "../DatabaseImpl.h"
#include "../Engine.h"
#include "../ForeignKeys.h"
#include "../SchemaRead.h"
#include "PostgreSQL.h"
#include "PostgreSQLListen.h"

namespace platform_internal {

namespace {

std::string Str(const QString& s) { return s.toStdString(); }

// PostgreSQL: the type's own name, identities and computed columns, which
// Qt's record does not tell apart from other columns (it gives a computed
// column's expression as its default), defaults (it gives an empty text for
// a default of ''), and what the type's text form takes: Qt's record gives
// the storage size of a type that is not a character type (4 for an enum),
// a domain as text. A domain counts as its base type. Then the relation:
// a table, a partitioned table or a view, and what it lets a program do.
// Run as the unnamed statement (PQexecParams), as every statement with
// parameters is here (Engine::RunWithParams).
void CompletePostgreSQL(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) {
  PGconn* c = PostgreSQLHandle(db);
  const std::string bare = Str(EscapedIdentifier(db, schema.Name, QSqlDriver::TableName));
  const std::string table =
      schema.Schema.empty() ? bare : Str(EscapedIdentifier(db, schema.Schema, QSqlDriver::TableName)) + "." + bare;
  const char* values[] = {table.c_str(), bare.c_str()};
  const Oid types[] = {25, 25};  // text: a query may leave the second out
  auto run = [&](const char* sql) {
    PGresult* r = c && PQstatus(c) == CONNECTION_OK && !PQisBusy(c)
                      ? PQexecParams(c, sql, 2, types, values, nullptr, nullptr, 0)
                      : nullptr;
    if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
      PQclear(r);
      SchemaFailure(alias, "cannot read the columns of " + schema.Name);
    }
    return r;
  };
  PGresult* r = run(
      "WITH col AS (SELECT a.attname, a.attnum, format_type(a.atttypid, a.atttypmod) AS type, a.attidentity, "
      "a.attgenerated, a.atthasdef, pg_get_expr(d.adbin, d.adrelid) AS def, "
      "CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END AS base, "
      "CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END AS mod "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped) "
      "SELECT col.attname, col.type, col.attidentity, col.attgenerated, col.atthasdef, coalesce(col.def, ''), "
      "b.typname, b.typtype, col.mod, "
      "coalesce((SELECT max(length(e.enumlabel)) FROM pg_enum e WHERE e.enumtypid = col.base), -1), "
      "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = to_regclass($1) AND i.indisunique "
      "AND i.indnkeyatts = 1 AND i.indkey[0] = col.attnum AND i.indpred IS NULL) "
      "FROM col JOIN pg_type b ON b.oid = col.base");
  const int rows = PQntuples(r);
  for (int row = 0; row < rows; ++row) {
    const std::string name = PQgetvalue(r, row, 0);
    for (TColumnSchema& col : schema.Columns) {
      if (col.Name != name) continue;
      col.TypeName = PQgetvalue(r, row, 1);
      const std::string identity = PQgetvalue(r, row, 2);
      const bool computed = PQgetvalue(r, row, 3)[0] != '\0';
      if (!identity.empty()) col.Generated = true;
      if (computed || identity == "a") col.ReadOnly = true;
      col.HasDefault = PQgetvalue(r, row, 4)[0] == 't' && !computed;
      col.Default = col.HasDefault ? PQgetvalue(r, row, 5) : "";
      const std::string base = PQgetvalue(r, row, 6);
      const bool isEnum = PQgetvalue(r, row, 7)[0] == 'e';
      const int mod = std::atoi(PQgetvalue(r, row, 8));
      col.Unique = PQgetvalue(r, row, 10)[0] == 't';
      col.Uuid = base == "uuid";
      // The kind of a domain is its base type's (Qt's record gives text).
      if (base == "int2" || base == "int4" || base == "int8") col.Kind = TColumnKind::Integer;
      else if (base == "numeric" || base == "float4" || base == "float8") col.Kind = TColumnKind::Decimal;
      else if (base == "bool") col.Kind = TColumnKind::Boolean;
      else if (base == "varchar" || base == "bpchar" || base == "text") col.Kind = TColumnKind::Text;
      // Only a character type has a width; Qt's record gives the others'
      // storage size.
      col.Width = (base == "varchar" || base == "bpchar") && mod > 4 ? mod - 4 : -1;
      if (base == "numeric" && mod > 4) col.Scale = (mod - 4) & 0xFFFF;
      if (isEnum) col.TextWidth = std::atoi(PQgetvalue(r, row, 9));
      else if (col.Uuid) col.TextWidth = 36;
    }
  }
  PQclear(r);

  // relkind p: partitioned; v, m: a view. The bits of
  // pg_relation_is_updatable: 4 UPDATE, 8 INSERT, 16 DELETE. A trigger
  // before or instead of an INSERT (tgtype bits: 2 before, 4 insert, 64
  // instead) may fill any column.
  r = run("SELECT c.relkind, pg_relation_is_updatable(c.oid, true), "
          "EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = c.oid AND NOT g.tgisinternal "
          "AND (g.tgtype & 4) <> 0 AND (g.tgtype & 66) <> 0), coalesce(to_regclass($2) = c.oid, false) "
          "FROM pg_class c WHERE c.oid = to_regclass($1)");
  if (PQntuples(r) == 1) {
    const char kind = PQgetvalue(r, 0, 0)[0];
    schema.Kind = kind == 'p' ? TRelationKind::PartitionedTable
                  : kind == 'v' || kind == 'm' ? TRelationKind::View
                                               : TRelationKind::Table;
    const int can = std::atoi(PQgetvalue(r, 0, 1));
    schema.Updatable = (can & 4) != 0;
    schema.Insertable = (can & 8) != 0;
    schema.Deletable = (can & 16) != 0;
    const bool trigger = PQgetvalue(r, 0, 2)[0] == 't';
    schema.ReachedByName = PQgetvalue(r, 0, 3)[0] == 't';
    for (TColumnSchema& col : schema.Columns) col.TriggerFilled = trigger;
  }
  PQclear(r);
  if (!schema.PrimaryKey.empty()) return;
  // Qt's primary index leaves out the key of a partitioned table.
  r = run("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
          "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = to_regclass($1) AND i.indisprimary ORDER BY a.attnum");
  for (int row = 0; row < PQntuples(r); ++row)
    for (std::size_t i = 0; i < schema.Columns.size(); ++i)
      if (schema.Columns[i].Name == PQgetvalue(r, row, 0)) {
        schema.Columns[i].Key = true;
        schema.PrimaryKey.push_back(static_cast<int>(i));
      }
  PQclear(r);
}

// The tables' statistics counters (rows inserted, updated and deleted, and
// the file, which TRUNCATE replaces) and, on a standby, the position of
// the replayed log, as one text read on the connection; "" when it cannot
// be read now.
std::string ChangeCounters(DatabaseImpl* connection, const std::vector<std::uint32_t>& tables) {
  if (!connection || tables.empty()) return "";
  std::string list;
  for (std::uint32_t t : tables) list += (list.empty() ? "" : ",") + std::to_string(t);
  return PostgreSQLQueryText(
      PostgreSQLHandle(connection->db),
      "select coalesce(pg_last_wal_replay_lsn()::text, '') || ' ' || coalesce(string_agg(c.oid::text || ':' || "
      // A partitioned table has no rows of its own: its partitions' counters
      // and files are summed (pg_partition_tree gives none for a table
      // that is not in a partition tree).
      "coalesce((select sum(pg_stat_get_tuples_inserted(p.relid) + pg_stat_get_tuples_updated(p.relid) + "
      "pg_stat_get_tuples_deleted(p.relid))::text || ':' || string_agg(coalesce(pg_relation_filenode(p.relid)::text, "
      "''), '/' order by p.relid) from pg_partition_tree(c.oid) p having count(*) > 0), "
      "(pg_stat_get_tuples_inserted(c.oid) + pg_stat_get_tuples_updated(c.oid) + "
      "pg_stat_get_tuples_deleted(c.oid))::text || ':' || coalesce(pg_relation_filenode(c.oid)::text, '')), ',' "
      "order by c.oid), '') from pg_class c where c.oid in (" + list + ")");
}

// The notices of the listening connection (PostgreSQLListen.h) about the
// tables that the rows came from, except those of changes made through the
// query's own database component, which its user made and has read again
// since. A component that shares its connection with others
// (DatabaseImpl.h) has their session: a notice from that session is
// another component's when they have written since the read.
//
// While the server does not pass notices on (PgChange::Deaf), the tables'
// counters are read on the query's own connection once a second instead,
// and the note says so; when notices come again, the rows are read again.
class PostgreSQLLook : public ChangeLook {
 public:
  PostgreSQLLook(const TAliasParams& params, Connection current, Found found)
      : current_(std::move(current)),
        found_(std::move(found)),
        subscription_(params, [this](const PgChange& change) { Noticed(change); }) {}

  // Until the listening connection listens, the snapshot tells whether
  // anything committed between this read and the start of listening.
  void BeforeRead(DatabaseImpl& connection) override {
    if (!listening_) readSnapshot_ = PostgreSQLSnapshot(PostgreSQLHandle(connection.db));
    othersWrites_ = WritesByOthers(connection);
    if (deaf_) counters_ = ChangeCounters(&connection, tables_);
  }
  void AfterRead(const RowSet& rows) override {
    if (deaf_ && rows.tables != tables_) counters_ = ChangeCounters(current_(), rows.tables);
    tables_ = rows.tables;
    subscription_.SetTables(tables_);
    if (probePending_) SendProbe();
  }
  bool Polls() const override { return deaf_; }
  void Look() override {
    if (!deaf_ || (sinceLook_.isValid() && sinceLook_.elapsed() < kLookMs)) return;
    sinceLook_.start();
    const std::string now = ChangeCounters(current_(), tables_);
    if (now.empty()) return;
    if (counters_.empty()) counters_ = now;
    else if (now != counters_) found_(0);
  }
  std::string Note() const override { return note_; }

 private:
  // Notices that come together make one call: a statement's notice comes
  // at its commit, so those of a burst of statements come within a few ms.
  static constexpr int kSettleMs = 25;
  static constexpr int kLookMs = 1000;   // the counters' look while nothing is heard

  void Noticed(const PgChange& change) {
    switch (change.kind) {
      case PgChange::Table:
        if (std::find(tables_.begin(), tables_.end(), change.table) != tables_.end() && !Own(change.backend))
          found_(kSettleMs);
        break;
      case PgChange::Listening:
        listening_ = true;
        // A read after the start of listening missed nothing: the changes
        // since are announced (this component's own among them, told apart).
        if (readSnapshot_.empty() || PostgreSQLSnapshotSeesMore(change.snapshot, readSnapshot_)) found_(kSettleMs);
        readSnapshot_.clear();
        probe_ = change.text;
        probePending_ = true;
        SendProbe();
        break;
      case PgChange::NotListening:
        listening_ = false;
        probePending_ = false;
        break;
      case PgChange::Heard:
        if (!deaf_) break;
        // Heard again: what the counters may have missed is read.
        deaf_ = false;
        note_.clear();
        found_(kSettleMs);
        break;
      case PgChange::Deaf:
        deaf_ = true;
        note_ = "Changes by others are looked for every second: the server does not pass on notices (" +
                change.text + ").";
        counters_.clear();
        found_(kSettleMs);  // for what went unheard, and to show the note
        break;
    }
  }

  // The probe goes out on the query's own connection, never the listening
  // one, so that its return proves that the server passes notices on.
  void SendProbe() {
    DatabaseImpl* connection = current_();
    if (!connection || probe_.empty() || !ConnectionAlive(*connection)) return;
    const std::string sent = PostgreSQLQueryText(PostgreSQLHandle(connection->db),
                                                 std::string("select 1 from pg_notify('") + kChangeChannel +
                                                     "', '" + probe_ + "')");
    if (sent.empty()) return;
    probePending_ = false;
    subscription_.ProbeSent();
  }

  // A change made through this query's own component.
  bool Own(int backend) const {
    if (backend == 0) return false;
    DatabaseImpl* connection = current_();
    if (!connection) return false;
    pg_conn* c = PostgreSQLHandle(connection->db);
    if (!c || PQstatus(c) != CONNECTION_OK || PQbackendPID(c) != backend) return false;
    return WritesByOthers(*connection) == othersWrites_;
  }

  Connection current_;
  Found found_;
  std::vector<std::uint32_t> tables_;
  bool listening_ = false;
  std::string readSnapshot_;  // before the last read while not listening
  std::uint64_t othersWrites_ = 0;  // WritesByOthers at the last read
  std::string probe_;         // the probe's payload since listening started
  bool probePending_ = false;
  bool deaf_ = false;
  std::string note_;
  std::string counters_;  // ChangeCounters at the last read, while deaf
  QElapsedTimer sinceLook_;
  PgSubscription subscription_;  // last: it ends before what its sink uses
};

class Postgres final : public Engine {
 public:
  const char* QtDriver() const override { return "QPSQL"; }
  std::string Connect(QSqlDatabase& db, const TAliasParams& params) const override {
    return ConnectPostgreSQL(db, params);
  }
  bool Alive(const QSqlDatabase& db) const override { return PostgreSQLConnectionAlive(db); }

  TDbErrorKind ErrorKind(const std::string& code, bool connectionOpen) const override {
    return PostgreSQLErrorKind(code, connectionOpen);
  }
  // A change refused because the server is a standby (read_only_sql_transaction):
  // the server's first line (the SQLSTATE stays in the error's code).
  std::string FileFault(const std::string& code, const std::string&, const std::string& text) const override {
    if (code != "25006") return "";
    return "the server is a read-only standby (or takes no changes in this session), so nothing can be "
           "changed there. Point the alias at the primary server, or list every server in the alias "
           "(host = a,b and port = 5432,5432) with options = target_session_attrs=read-write, so that it "
           "connects to the one that takes changes.\n(" + text.substr(0, text.find('\n')) + ")";
  }

  TNameRule NameRule() const override { return TNameRule::FoldToLower; }
  // Every keyword that is not unreserved: some may name a column and not a
  // table, or the other way round; quoting them all is safe. Read from the
  // server once per connection.
  bool IsKeyword(DatabaseImpl& connection, const std::string& word) const override {
    if (!connection.keywordsRead) {
      QSqlQuery q(connection.db);
      if (q.exec(QStringLiteral("SELECT word FROM pg_get_keywords() WHERE catcode <> 'U'")))
        while (q.next()) connection.keywords.insert(Str(q.value(0).toString()));
      connection.keywordsRead = true;
    }
    return connection.keywords.count(word) != 0;
  }
  void CompleteSchema(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) const override {
    CompletePostgreSQL(db, schema, alias);
  }
  void ReadForeignKeys(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) const override {
    PostgreSQLForeignKeys(db, schema, alias);
  }
  // Folded to lower case and compared byte by byte, so that a B-tree index
  // of the same expression serves a LIKE with a fixed start.
  std::string FoldedText(const std::string& column) const override { return "lower(" + column + ") COLLATE \"C\""; }
  std::string FoldedPattern(const std::string& parameter) const override { return "lower(" + parameter + ")"; }
  std::string FoldedIndexTerm(const std::string& column) const override {
    return "(lower(" + column + ") COLLATE \"C\")";
  }

  // The server, the database and the user.
  std::string ReaderKey(const QSqlDatabase& db) const override {
    PGconn* c = PostgreSQLHandle(db);
    if (!c) return "";
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    return "postgresql\n" + text(PQhost(c)) + "\n" + text(PQport(c)) + "\n" + text(PQdb(c)) + "\n" + text(PQuser(c));
  }
  SharedRows ReadRaw(const QSqlDatabase& db, const std::string& sql, ReadFacts* facts) const override {
    PGconn* c = PostgreSQLHandle(db);
    return c ? ReadPostgreSQL(c, sql, facts) : nullptr;
  }
  bool RunWithParams(const QSqlDatabase& db, const std::string& numbered, const std::vector<StatementParam>& params,
                     bool readRows, ParamRun& out) const override {
    PGconn* c = PostgreSQLHandle(db);
    return c && RunPostgreSQLParams(c, numbered, params, readRows, out);
  }
  std::string StatementSettings(const QSqlDatabase& db) const override { return PostgreSQLStatementSettings(db); }
  bool InTransaction(const QSqlDatabase& db) const override { return PostgreSQLInTransaction(db); }
  std::vector<std::uint32_t> ResultTables(const QSqlQuery& query) const override {
    return PostgreSQLResultTables(query);
  }
  bool ColumnName(const QSqlQuery&, int, std::string&) const override { return false; }
  bool ValueText(const QSqlQuery& query, int column, QByteArray& text) const override {
    return PostgreSQLValueText(query, column, text);
  }

  std::string ChangeStamp(const QSqlDatabase& db) const override {
    return PostgreSQLChangeStamp(PostgreSQLHandle(db));
  }
  // A stamp means the same on every connection of the server and user:
  // equal stamps are all there is to compare.
  bool KeptRowsCurrent(const std::string&, const QSqlDatabase&, const std::string&) const override { return false; }
  std::unique_ptr<ChangeLook> WatchChanges(const DatabaseImpl& connection, ChangeLook::Connection current,
                                           ChangeLook::Found found) const override {
    return std::make_unique<PostgreSQLLook>(connection.params, std::move(current), std::move(found));
  }

  bool SharesConnections() const override { return true; }

  std::string ChangeLogPosition(const QSqlDatabase& db, const std::string& table) const override {
    return PostgreSQLChangeLogPosition(PostgreSQLHandle(db), table);
  }
  bool ReadChangeLog(const QSqlDatabase& db, const std::string& position, const std::string& table, std::size_t most,
                     FeedKeys& out) const override {
    return PostgreSQLReadChangeLog(PostgreSQLHandle(db), position, table, most, out);
  }
  bool OrdersByBytes(const QSqlDatabase& db, const std::string& table, const std::string& column) const override {
    return PostgreSQLOrdersByBytes(PostgreSQLHandle(db), table, column);
  }
  bool NullsFirst() const override { return false; }

  const char* BeginWriteStatement() const override { return "BEGIN"; }
  std::string LockingRead(const std::string& select, bool forDelete) const override {
    return select + (forDelete ? " FOR UPDATE" : " FOR NO KEY UPDATE");
  }
  // 25006: read_only_sql_transaction.
  bool RefusedAsReadOnly(const std::string& code) const override { return code == "25006"; }
};

}  // namespace

const Engine& PostgreSQLEngine() {
  static const Postgres engine;
  return engine;
}

}  // namespace platform_internal
