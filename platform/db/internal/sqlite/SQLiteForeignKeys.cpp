// SQLite's foreign keys, as PRAGMA foreign_key_list tells them.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <map>

#include "../../../SysUtils.h"
#include "../ForeignKeys.h"
#include "../SchemaRead.h"

namespace platform_internal {

namespace {

// The referenced table's stored name (the key may spell it in another
// case) and its primary key's columns, in key order.
std::vector<std::string> ReferencedKey(QSqlDatabase& db, std::string& table) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
  q.addBindValue(QString::fromStdString(table));
  if (q.exec() && q.next()) table = q.value(0).toString().toStdString();
  q.finish();
  std::map<int, std::string> key;
  if (q.exec(QStringLiteral("PRAGMA table_info(") + EscapedIdentifier(db, table, QSqlDriver::TableName) +
             QLatin1Char(')')))
    while (q.next())
      if (const int pk = q.value(5).toInt(); pk > 0) key[pk] = q.value(1).toString().toStdString();
  std::vector<std::string> columns;
  columns.reserve(key.size());
  for (auto& [at, name] : key) columns.push_back(name);
  return columns;
}

}  // namespace

void SQLiteForeignKeys(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA foreign_key_list(") + EscapedIdentifier(db, schema.Name, QSqlDriver::TableName) +
              QLatin1Char(')')))
    SchemaFailure(alias, "cannot read the foreign keys of " + schema.Name);
  // Rows: id, seq, table, from, to; one row per column of each key.
  struct Key {
    std::string table;
    std::vector<std::string> from;
    std::vector<QVariant> to;
  };
  std::map<int, Key> keys;
  while (q.next()) {
    Key& k = keys[q.value(0).toInt()];
    k.table = q.value(2).toString().toStdString();
    k.from.push_back(q.value(3).toString().toStdString());
    k.to.push_back(q.value(4));
  }
  q.finish();
  // SQLite lists its keys last declared first.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    Key& k = it->second;
    TForeignKey fk;
    fk.Table = k.table;
    const std::vector<std::string> primary = ReferencedKey(db, fk.Table);
    bool known = true;
    for (std::size_t i = 0; i < k.from.size(); ++i) {
      int column = -1;
      for (std::size_t c = 0; c < schema.Columns.size(); ++c)
        if (CompareText(schema.Columns[c].Name, k.from[i]) == 0) column = static_cast<int>(c);
      std::string to = k.to[i].isNull() ? "" : k.to[i].toString().toStdString();
      if (to.empty() && i < primary.size()) to = primary[i];
      if (column < 0 || to.empty()) known = false;
      fk.Columns.push_back(column);
      fk.ReferencedColumns.push_back(to);
    }
    // A key whose columns cannot be told (a table it names is missing) is
    // no key that a lookup could follow.
    if (known) schema.ForeignKeys.push_back(std::move(fk));
  }
}

}  // namespace platform_internal
