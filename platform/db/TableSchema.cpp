// Table schemas: the names' rules, and reading a table's schema through Qt
// SQL (the table's record and primary index), with what the record does
// not tell asked of the engine itself.

#include "TableSchema.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

#include "../Exceptions.h"
#include "../SysUtils.h"
#include "Database.h"
#include "internal/DatabaseImpl.h"
#include "internal/Engine.h"
#include "internal/SchemaRead.h"

namespace {

// Changes only the bytes of A to Z, whatever the locale, so the bytes of a UTF-8 letter outside
// ASCII pass through as they are.
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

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
  // Reached only by a value outside the enum, since the switch handles each enumerator.
  return "other";
}

// Splits at the first dot outside quotes, so a.b.c gives a and b.c, and "x.y".z gives "x.y" and z,
// the quotes kept. A doubled quote flips the flag twice and so leaves it as it was. A first such
// dot at either end of the text gives false.
bool SplitQualifiedName(const std::string& written, std::string& qualifier, std::string& name) {
  bool quoted = false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '"') quoted = !quoted;
    if (written[i] != '.' || quoted) continue;
    if (i == 0 || i + 1 == written.size()) return false;
    qualifier = written.substr(0, i);
    name = written.substr(i + 1);
    return true;
  }
  return false;
}

// The length test keeps a lone quote from counting as both the opening and the closing one.
bool IsQuotedIdentifier(const std::string& written) {
  return written.size() >= 2 && written.front() == '"' && written.back() == '"';
}

std::string IdentifierText(const std::string& written) {
  if (!IsQuotedIdentifier(written)) return written;
  std::string out;
  for (std::size_t i = 1; i + 1 < written.size(); ++i) {
    out += written[i];
    // Skips the second quote of a pair: "a""b" gives a"b. The bound on i + 2 keeps the closing
    // quote from being taken for half of a pair.
    if (written[i] == '"' && written[i + 1] == '"' && i + 2 < written.size()) ++i;
  }
  return out;
}

std::string StoredIdentifier(const std::string& written, TNameRule rule) {
  if (IsQuotedIdentifier(written) || rule == TNameRule::IgnoreCase) return IdentifierText(written);
  return AsciiLower(written);
}

// Under FoldToLower, a bare Code becomes code and matches only a stored code, while "Code" matches
// only a stored Code. Under IgnoreCase either form matches both.
bool IdentifierMatches(const std::string& written, const std::string& stored, TNameRule rule) {
  const std::string name = StoredIdentifier(written, rule);
  return rule == TNameRule::IgnoreCase ? CompareText(name, stored) == 0 : name == stored;
}

// The pointer leads into Columns, so it holds only while this schema lives and its columns are not
// added to or removed.
const TColumnSchema* TTableSchema::FindColumn(const std::string& written) const {
  for (const TColumnSchema& c : Columns)
    if (IdentifierMatches(written, c.Name, Rule)) return &c;
  return nullptr;
}

// ---- reading a schema ----

namespace {

using platform_internal::DatabaseImpl;
using platform_internal::EscapedIdentifier;
using platform_internal::SchemaFailure;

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

// Works in an order that later steps depend on: the columns first, then the key, which is kept as
// indices into them, and last the engine's own additions to the schema filled so far.
TTableSchema ReadSchema(DatabaseImpl& impl, const std::string& table, const std::string& alias) {
  QSqlDatabase& db = impl.db;
  TTableSchema schema;
  schema.Rule = impl.engine->NameRule();
  std::string qualifier;
  // Starts as the whole text because SplitQualifiedName leaves it untouched when there is no
  // qualifier.
  std::string bare = table;
  if (SplitQualifiedName(table, qualifier, bare)) schema.Schema = StoredIdentifier(qualifier, schema.Rule);
  schema.Name = StoredIdentifier(bare, schema.Rule);
  if (schema.Name.empty()) SchemaFailure(alias, "a table needs a name");

  // Qt's drivers take a quoted name as it stands and a bare one as it is
  // spelt (QPSQL does not fold it), so the name goes to them quoted, as
  // far as they can take it (DriverTableName); a qualifier before it, bare
  // for SQLite, which takes the database's name as it is.
  QString qtName = platform_internal::DriverTableName(db, schema.Name);
  if (!schema.Schema.empty())
    qtName = (schema.Rule == TNameRule::IgnoreCase ? QString::fromStdString(schema.Schema)
                                                   : platform_internal::DriverTableName(db, schema.Schema)) +
             QLatin1Char('.') + qtName;
  const QSqlRecord record = db.record(qtName);
  if (record.isEmpty()) SchemaFailure(alias, "there is no table " + table);
  for (int i = 0; i < record.count(); ++i) {
    const QSqlField f = record.field(i);
    TColumnSchema c;
    c.Name = S(f.name());
    c.Kind = KindOfMetaType(f.metaType().id());
    c.NotNull = f.requiredStatus() == QSqlField::Required;
    c.Generated = f.isAutoValue();
    const QString defaultValue = f.defaultValue().toString();
    c.HasDefault = !defaultValue.isEmpty();
    // PostgreSQL's serial columns show themselves by a default that calls nextval, so such a
    // column ends up with both HasDefault and Generated set.
    if (defaultValue.startsWith(QLatin1String("nextval("))) c.Generated = true;
    // A length that is unknown or zero leaves Width at -1, the mark for a schema that does not
    // say.
    if (c.Kind == TColumnKind::Text && f.length() > 0) c.Width = static_cast<int>(f.length());
    schema.Columns.push_back(std::move(c));
  }
  const QSqlIndex key = db.primaryIndex(qtName);
  for (int k = 0; k < key.count(); ++k) {
    const std::string name = S(key.fieldName(k));
    // Turns each key column's name into its position in Columns. Both names come from the driver,
    // so they are compared exactly. Positions are added in the order the index lists them: a key
    // (b, a) over the columns a, b gives 1, 0.
    for (std::size_t i = 0; i < schema.Columns.size(); ++i) {
      if (schema.Columns[i].Name != name) continue;
      schema.Columns[i].Key = true;
      schema.PrimaryKey.push_back(static_cast<int>(i));
    }
  }
  impl.engine->CompleteSchema(db, schema, alias);
  // A foreign key holds indices into Columns too, so the columns have to be in place by now.
  impl.engine->ReadForeignKeys(db, schema, alias);
  return schema;
}

}  // namespace

// The cache goes by the name as the caller spelt it, so film and "film" are read and kept
// separately. The caller gets a copy and may change it without touching the cache. A later call
// with the same spelling gets the cached schema without asking the database again, even if the
// table has changed meanwhile.
TTableSchema TDatabase::TableSchema(const std::string& table) {
  if (!Connected()) Open();
  auto& cache = impl_->schemas;
  if (auto it = cache.find(table); it != cache.end()) return it->second;
  TTableSchema schema = ReadSchema(*impl_, table, aliasName_);
  cache.emplace(table, schema);
  return schema;
}

// Takes a stored name, not one already written for SQL: quotes in it count as part of the name. It
// stays bare only if it is plain ASCII letters, digits and underscores, does not start with a
// digit, survives the engine's folding and is no keyword. Thus Film stays bare on SQLite but is
// quoted on PostgreSQL, and 2nd is quoted on both.
std::string TDatabase::WriteIdentifier(const std::string& name) {
  if (!Connected()) Open();
  auto identStart = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  bool bare = !name.empty() && identStart(name[0]) &&
              std::all_of(name.begin(), name.end(), [&](char c) { return identStart(c) || (c >= '0' && c <= '9'); });
  // An engine that folds a bare name to lower case would fold its capitals.
  const platform_internal::Engine& engine = *impl_->engine;
  if (bare && engine.NameRule() == TNameRule::FoldToLower && AsciiLower(name) != name) bare = false;
  // SQL keywords ignore case, so the lower-case form is looked up; a name that needs quotes anyway
  // skips the question.
  if (bare) bare = !engine.IsKeyword(*impl_, AsciiLower(name));
  return bare ? name : S(EscapedIdentifier(impl_->db, name, QSqlDriver::FieldName));
}
