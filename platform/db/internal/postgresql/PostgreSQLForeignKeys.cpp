// PostgreSQL's foreign keys, from pg_constraint.

#include <libpq-fe.h>

#include <QSqlDatabase>

#include "../ForeignKeys.h"
#include "../SchemaRead.h"
#include "PostgreSQL.h"

namespace platform_internal {

// Reads a table's foreign keys over the connection's own libpq handle and appends them to
// schema.ForeignKeys. The query returns one row per key column, and the loop folds consecutive
// rows into keys, turning each local column name into its index in schema.Columns, which must
// therefore be filled beforehand. A connection that is missing, broken or busy takes the same
// failure path as a failed query.
void PostgreSQLForeignKeys(QSqlDatabase& db, TTableSchema& schema, const std::string& alias) {
  PGconn* c = PostgreSQLHandle(db);
  // to_regclass parses its argument as an identifier and folds unquoted capitals, hence the
  // escaped form. An unknown table gives null there, so the query succeeds with no rows.
  const std::string table = EscapedIdentifier(db, schema.Name, QSqlDriver::TableName).toStdString();
  const char* values[] = {table.c_str()};
  // One row per column of each key, in the key's order; the referenced
  // table by its stored name.
  PGresult* r = c && PQstatus(c) == CONNECTION_OK && !PQisBusy(c)
                    ? PQexecParams(c,
                                   "SELECT con.oid, a.attname, fc.relname, fa.attname "
                                   "FROM pg_constraint con "
                                   "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY "
                                   "AS k(attnum, fattnum, ord) "
                                   "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
                                   "JOIN pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = k.fattnum "
                                   "JOIN pg_class fc ON fc.oid = con.confrelid "
                                   "WHERE con.conrelid = to_regclass($1) AND con.contype = 'f' "
                                   "ORDER BY con.conname, con.oid, k.ord",
                                   1, nullptr, values, nullptr, nullptr, 0)
                    : nullptr;
  if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
    PQclear(r);
    SchemaFailure(alias, "cannot read the foreign keys of " + schema.Name);
  }
  std::string current;
  for (int row = 0; row < PQntuples(r); ++row) {
    const std::string oid = PQgetvalue(r, row, 0);
    // Sorting keeps a key's rows together, so a new oid starts a new key: oids 10, 10, 12 give two
    // keys, of two columns and one.
    if (oid != current || schema.ForeignKeys.empty()) {
      current = oid;
      schema.ForeignKeys.emplace_back();
      schema.ForeignKeys.back().Table = PQgetvalue(r, row, 2);
    }
    TForeignKey& fk = schema.ForeignKeys.back();
    const std::string column = PQgetvalue(r, row, 1);
    // Stays -1 when no column matches, which keeps Columns and ReferencedColumns paired by
    // position until the key is dropped below.
    int at = -1;
    for (std::size_t i = 0; i < schema.Columns.size(); ++i)
      if (schema.Columns[i].Name == column) at = static_cast<int>(i);
    fk.Columns.push_back(at);
    fk.ReferencedColumns.push_back(PQgetvalue(r, row, 3));
  }
  PQclear(r);
  // A key over a column that the table's record lacks cannot be followed.
  std::erase_if(schema.ForeignKeys, [](const TForeignKey& fk) {
    for (int column : fk.Columns)
      if (column < 0) return true;
    return false;
  });
}

}  // namespace platform_internal
