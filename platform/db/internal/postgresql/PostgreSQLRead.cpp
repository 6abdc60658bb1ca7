#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include "../Engine.h"
#include "PostgreSQL.h"

namespace platform_internal {

namespace {

// Type OIDs of pg_type whose text libpq and Qt's driver write alike.
enum : Oid { kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kName = 19, kChar = 18, kText = 25,
             kBpchar = 1042, kVarchar = 1043, kUnknown = 705 };
// Dates and times, which the Qt path gives as the server's text too
// (PostgreSQLValueText): date, time, timestamp, timestamptz, timetz.
enum : Oid { kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kTimetz = 1266 };

bool IntegerType(Oid type) { return type == kInt8 || type == kInt2 || type == kInt4 || type == kOid; }
bool TextType(Oid type) {
  return type == kText || type == kVarchar || type == kBpchar || type == kName || type == kChar || type == kUnknown ||
         type == kDate || type == kTime || type == kTimestamp || type == kTimestamptz || type == kTimetz;
}

// True for one SELECT whose rows depend on the tables alone: no call of
// any kind (no "(" outside quotes), none of the words that stand for the
// time or the session, no row locks, no second statement.
bool PlainSelect(const std::string& sql, bool* callsNothing) {
  static const std::set<std::string> session = {
      "current_date", "current_time", "current_timestamp", "localtime", "localtimestamp", "current_user",
      "session_user", "user", "current_role", "current_catalog", "current_schema", "system_user"};
  std::vector<std::string> words;
  bool calls = false, ended = false;
  const std::size_t n = sql.size();
  for (std::size_t i = 0; i < n;) {
    const char c = sql[i];
    if (ended && !std::isspace(static_cast<unsigned char>(c))) return false;
    if (c == '\'' || c == '"') {
      // Up to the closing quote; a doubled quote stays inside. A backslash
      // (an escape in E'...') makes the end uncertain: not taken.
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == '\\') return false;
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j + 1;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      std::string word;
      while (j < n && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' || sql[j] == '$'))
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[j++])));
      words.push_back(word);
      if (session.count(word)) calls = true;
      i = j;
    } else {
      if (c == '(' || c == '/' || c == '$') calls = true;  // calls, comments, dollar quotes
      if (c == ';') ended = true;
      ++i;
    }
  }
  if (words.empty() || words.front() != "select") return false;
  for (const std::string& w : words)
    if (w == "for" || w == "into") return false;
  *callsNothing = !calls;
  return true;
}

}  // namespace

std::vector<std::uint32_t> DistinctTables(const std::vector<Oid>& columns) {
  std::vector<std::uint32_t> out;
  for (Oid t : columns)
    if (t != InvalidOid && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  return out;
}

SharedRows ReadPostgreSQL(PGconn* c, const std::string& sql, ReadFacts* facts) {
  bool callsNothing = false;
  if (!c || PQstatus(c) != CONNECTION_OK || PQisBusy(c) || !PlainSelect(sql, &callsNothing)) return nullptr;
  // Only outside a transaction: a failed read there would abort it, and
  // Qt's second run would then report that instead of the cause.
  if (PQtransactionStatus(c) != PQTRANS_IDLE) return nullptr;
  if (!PQsendQuery(c, sql.c_str())) return nullptr;
  PQsetSingleRowMode(c);

  std::shared_ptr<RowSet> rows;
  bool ok = true, finished = false;
  int columns = 0;
  std::vector<Oid> tables;
  // Every result up to the last, so that the connection is idle again.
  while (PGresult* r = PQgetResult(c)) {
    const ExecStatusType s = PQresultStatus(r);
    if (finished) ok = false;  // a second result: not one statement after all
    if (s == PGRES_TUPLES_OK) finished = true;
    if (ok && (s == PGRES_SINGLE_TUPLE || s == PGRES_TUPLES_OK) && !rows) {
      columns = PQnfields(r);
      rows = std::make_shared<RowSet>(columns);
      for (int i = 0; i < columns; ++i) {
        const Oid type = PQftype(r, i);
        if (!IntegerType(type) && !TextType(type)) ok = false;
        rows->columnNames.push_back(PQfname(r, i));
        rows->integerColumns.push_back(IntegerType(type));
        tables.push_back(PQftable(r, i));
      }
      if (facts && facts->earlier) rows->store.ShareWith(facts->earlier->store);
    }
    if (ok && s == PGRES_SINGLE_TUPLE) {
      RowStore& store = rows->store;
      std::size_t bound = 0;
      for (int i = 0; i < columns; ++i) bound += RowStore::TextBound(static_cast<std::size_t>(PQgetlength(r, 0, i)));
      store.BeginRow(bound);
      for (int i = 0; i < columns; ++i) {
        if (PQgetisnull(r, 0, i)) store.PutNull();
        else if (rows->integerColumns[static_cast<std::size_t>(i)]) store.PutInteger(std::strtoll(PQgetvalue(r, 0, i), nullptr, 10));
        else store.PutText(PQgetvalue(r, 0, i), static_cast<std::size_t>(PQgetlength(r, 0, i)));
      }
      store.EndRow();
    } else if (s != PGRES_TUPLES_OK && s != PGRES_SINGLE_TUPLE) {
      ok = false;
    }
    PQclear(r);
  }
  if (rows) rows->store.EndSharing();
  if (!ok || !rows) return nullptr;
  rows->tables = DistinctTables(tables);

  // The rows depend on the data alone when, besides, every column comes
  // from a table (a view may call anything).
  if (facts && callsNothing && PQtransactionStatus(c) == PQTRANS_IDLE) {
    std::string oids;
    for (Oid t : tables) {
      if (t == InvalidOid) return rows;
      oids += (oids.empty() ? "" : ",") + std::to_string(t);
    }
    if (!oids.empty() &&
        PostgreSQLQueryText(c, "select count(*) from pg_class where oid in (" + oids + ") and relkind not in ('r', 'p')") == "0") {
      facts->reusable = true;
      facts->shareable = true;
    }
  }
  return rows;
}

bool PostgreSQLValueText(const QSqlQuery& query, int column, QByteArray& text) {
  const QSqlResult* result = query.result();
  const QVariant handle = result ? result->handle() : QVariant();
  // The driver declares its result handle under either name.
  if (!handle.isValid() || !handle.typeName() ||
      (std::strcmp(handle.typeName(), "PGresult*") != 0 && std::strcmp(handle.typeName(), "pg_result*") != 0))
    return false;
  const PGresult* r = *static_cast<PGresult* const*>(handle.constData());
  if (!r) return false;
  // A forward-only query runs in single-row mode: its result holds the
  // current row alone. Otherwise the result holds every row.
  const int row = PQntuples(r) == 1 ? 0 : query.at();
  if (column < 0 || column >= PQnfields(r) || row < 0 || row >= PQntuples(r) || PQgetisnull(r, row, column))
    return false;
  text = QByteArray(PQgetvalue(r, row, column), PQgetlength(r, row, column));
  return true;
}

}  // namespace platform_internal
