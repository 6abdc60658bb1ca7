// Table schemas: the names' rules, and reading a table's schema through Qt
// SQL (the table's record and primary index), with what the record does
// not tell asked of the engine itself.

#include "TableSchema.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <set>

#include "../Exceptions.h"
#include "../SysUtils.h"
#include "Database.h"
#include "internal/DatabaseImpl.h"

namespace {

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

const char* ColumnKindName(TColumnKind kind) {
  switch (kind) {
    case TColumnKind::Integer: return "integer";
    case TColumnKind::Decimal: return "decimal";
    case TColumnKind::Text: return "text";
    case TColumnKind::DateTime: return "date/time";
    case TColumnKind::Boolean: return "boolean";
    case TColumnKind::Binary: return "binary";
    case TColumnKind::Other: return "other";
  }
  return "other";
}

bool IsQuotedIdentifier(const std::string& written) {
  return written.size() >= 2 && written.front() == '"' && written.back() == '"';
}

std::string IdentifierText(const std::string& written) {
  if (!IsQuotedIdentifier(written)) return written;
  std::string out;
  for (std::size_t i = 1; i + 1 < written.size(); ++i) {
    out += written[i];
    if (written[i] == '"' && written[i + 1] == '"' && i + 2 < written.size()) ++i;
  }
  return out;
}

std::string StoredIdentifier(const std::string& written, TNameRule rule) {
  if (IsQuotedIdentifier(written) || rule == TNameRule::IgnoreCase) return IdentifierText(written);
  return AsciiLower(written);
}

bool IdentifierMatches(const std::string& written, const std::string& stored, TNameRule rule) {
  const std::string name = StoredIdentifier(written, rule);
  return rule == TNameRule::IgnoreCase ? CompareText(name, stored) == 0 : name == stored;
}

const TColumnSchema* TTableSchema::FindColumn(const std::string& written) const {
  for (const TColumnSchema& c : Columns)
    if (IdentifierMatches(written, c.Name, Rule)) return &c;
  return nullptr;
}

// ---- reading a schema ----

namespace {

using platform_internal::DatabaseImpl;

bool IsPostgreSQL(const DatabaseImpl& impl) { return impl.driver == "postgresql"; }

QString Escaped(const QSqlDatabase& db, const std::string& name, QSqlDriver::IdentifierType type) {
  const QString plain = Q(name);
  QString escaped = db.driver()->escapeIdentifier(plain, type);
  // The driver leaves a name alone that already looks quoted; such a name
  // (quotes are part of it) still needs quotes of its own.
  if (escaped == plain) {
    escaped = plain;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    escaped = QLatin1Char('"') + escaped + QLatin1Char('"');
  }
  return escaped;
}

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

TColumnKind KindOfMetaType(int id) {
  switch (id) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return TColumnKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
      return TColumnKind::Decimal;
    case QMetaType::QString:
      return TColumnKind::Text;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
      return TColumnKind::DateTime;
    case QMetaType::Bool:
      return TColumnKind::Boolean;
    case QMetaType::QByteArray:
      return TColumnKind::Binary;
    default:
      return TColumnKind::Other;
  }
}

[[noreturn]] void Fail(const std::string& alias, const std::string& what) {
  throw EDatabaseError("Database alias '" + alias + "': " + what);
}

// SQLite: the name as the catalogue keeps it, the declared types, which
// columns have a default (PRAGMA table_info; Qt's record gives an empty
// text for both a missing default and an empty one) and the row id.
void CompleteSqlite(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE"));
  q.addBindValue(Q(schema.Name));
  if (q.exec() && q.next()) schema.Name = S(q.value(0).toString());
  q.finish();
  if (!q.exec(QStringLiteral("PRAGMA table_info(") +
              Escaped(db, schema.Name, QSqlDriver::TableName) + QLatin1Char(')')))
    Fail(alias, "cannot read the columns of " + schema.Name);
  while (q.next()) {
    const std::string name = S(q.value(1).toString());
    for (TColumnSchema& c : schema.Columns) {
      if (CompareText(c.Name, name) != 0) continue;
      const QString declared = q.value(2).toString();
      c.TypeName = S(declared);
      c.Kind = SqliteKind(declared);
      // Only the one key column declared INTEGER is the row id, which
      // SQLite numbers itself; Qt's record marks every INTEGER key column.
      c.Generated = c.Key && schema.PrimaryKey.size() == 1 &&
                    declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
      if (c.Kind == TColumnKind::Text) c.Width = DeclaredWidth(declared);
      c.HasDefault = !q.value(4).isNull();
    }
  }
}

// PostgreSQL: the type's own name, identities and computed columns, which
// Qt's record does not tell apart from other columns (it gives a computed
// column's expression as its default), and defaults (it gives an empty
// text for a default of '').
void CompletePostgreSQL(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity, a.attgenerated, "
      "a.atthasdef "
      "FROM pg_attribute a WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 "
      "AND NOT a.attisdropped"));
  q.addBindValue(Escaped(db, schema.Name, QSqlDriver::TableName));
  if (!q.exec()) Fail(alias, "cannot read the columns of " + schema.Name);
  while (q.next()) {
    const std::string name = S(q.value(0).toString());
    for (TColumnSchema& c : schema.Columns) {
      if (c.Name != name) continue;
      c.TypeName = S(q.value(1).toString());
      const QString identity = q.value(2).toString();
      const bool computed = !q.value(3).toString().isEmpty();
      if (!identity.isEmpty()) c.Generated = true;
      if (computed || identity == QLatin1String("a")) c.ReadOnly = true;
      c.HasDefault = q.value(4).toBool() && !computed;
    }
  }
}

TTableSchema ReadSchema(DatabaseImpl& impl, const std::string& table, const std::string& alias) {
  QSqlDatabase& db = impl.db;
  const bool pg = IsPostgreSQL(impl);
  TTableSchema schema;
  schema.Rule = pg ? TNameRule::FoldToLower : TNameRule::IgnoreCase;
  schema.Name = StoredIdentifier(table, schema.Rule);
  if (schema.Name.empty()) Fail(alias, "a table needs a name");

  // Qt's drivers take a quoted name as it stands and a bare one as it is
  // spelt (QPSQL does not fold it), so the name goes to them quoted.
  const QString qtName = Escaped(db, schema.Name, QSqlDriver::TableName);
  const QSqlRecord record = db.record(qtName);
  if (record.isEmpty()) Fail(alias, "there is no table " + table);
  for (int i = 0; i < record.count(); ++i) {
    const QSqlField f = record.field(i);
    TColumnSchema c;
    c.Name = S(f.name());
    c.Kind = KindOfMetaType(f.metaType().id());
    c.NotNull = f.requiredStatus() == QSqlField::Required;
    c.Generated = f.isAutoValue();
    const QString defaultValue = f.defaultValue().toString();
    c.HasDefault = !defaultValue.isEmpty();
    if (defaultValue.startsWith(QLatin1String("nextval("))) c.Generated = true;
    if (c.Kind == TColumnKind::Text && f.length() > 0) c.Width = static_cast<int>(f.length());
    schema.Columns.push_back(std::move(c));
  }
  const QSqlIndex key = db.primaryIndex(qtName);
  for (int k = 0; k < key.count(); ++k) {
    const std::string name = S(key.fieldName(k));
    for (std::size_t i = 0; i < schema.Columns.size(); ++i) {
      if (schema.Columns[i].Name != name) continue;
      schema.Columns[i].Key = true;
      schema.PrimaryKey.push_back(static_cast<int>(i));
    }
  }
  if (pg) CompletePostgreSQL(db, schema, alias);
  else CompleteSqlite(db, schema, alias);
  return schema;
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

}  // namespace

TTableSchema TDatabase::TableSchema(const std::string& table) {
  if (!Connected()) Open();
  auto& cache = impl_->schemas;
  if (auto it = cache.find(table); it != cache.end()) return it->second;
  TTableSchema schema = ReadSchema(*impl_, table, aliasName_);
  cache.emplace(table, schema);
  return schema;
}

std::string TDatabase::WriteIdentifier(const std::string& name) {
  if (!Connected()) Open();
  const bool pg = IsPostgreSQL(*impl_);
  auto identStart = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  bool bare = !name.empty() && identStart(name[0]) &&
              std::all_of(name.begin(), name.end(), [&](char c) { return identStart(c) || (c >= '0' && c <= '9'); });
  // PostgreSQL would fold the capitals of a bare name.
  if (bare && pg && AsciiLower(name) != name) bare = false;
  if (bare) {
    const std::string word = AsciiLower(name);
    if (pg) {
      if (!impl_->keywordsRead) {
        // Every keyword that is not unreserved: some may name a column and
        // not a table, or the other way round; quoting them all is safe.
        QSqlQuery q(impl_->db);
        if (q.exec(QStringLiteral("SELECT word FROM pg_get_keywords() WHERE catcode <> 'U'")))
          while (q.next()) impl_->keywords.insert(S(q.value(0).toString()));
        impl_->keywordsRead = true;
      }
      bare = impl_->keywords.count(word) == 0;
    } else {
      bare = SqliteKeywords().count(word) == 0;
    }
  }
  return bare ? name : S(Escaped(impl_->db, name, QSqlDriver::FieldName));
}
