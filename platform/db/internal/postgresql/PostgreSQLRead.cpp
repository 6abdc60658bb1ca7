#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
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

namespace {

// More type OIDs: those that Qt's driver reads as floating-point numbers,
// true or false, or bytes.
enum : Oid { kBool = 16, kBytea = 17, kFloat4 = 700, kFloat8 = 701 };

// What Qt's driver reads as an integer (an oid, unlike the raw reader's,
// as text).
bool QtIntegerType(Oid type) { return type == kInt8 || type == kInt2 || type == kInt4; }

// The rows of a result, each value as the Qt path stores it (TQuery's
// read): integers as numbers, true and false as Qt writes a bool, floats
// as Qt writes a double, bytes unescaped, every other value (numbers of
// NUMERIC included: the connection reads them exactly) as the server's
// text.
SharedRows RowsAsQt(const PGresult* r) {
  const int columns = PQnfields(r);
  auto rows = std::make_shared<RowSet>(columns);
  std::vector<Oid> types, tables;
  for (int i = 0; i < columns; ++i) {
    types.push_back(PQftype(r, i));
    tables.push_back(PQftable(r, i));
    rows->columnNames.emplace_back(PQfname(r, i));
    rows->integerColumns.push_back(QtIntegerType(types.back()));
  }
  rows->tables = DistinctTables(tables);
  RowStore& store = rows->store;
  std::vector<QByteArray> texts(static_cast<std::size_t>(columns));
  const int count = PQntuples(r);
  for (int row = 0; row < count; ++row) {
    std::size_t bound = 0;
    for (int i = 0; i < columns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (PQgetisnull(r, row, i) || rows->integerColumns[k]) {
        bound += RowStore::IntegerBound();
        continue;
      }
      const char* value = PQgetvalue(r, row, i);
      const Oid type = types[k];
      if (type == kBool) {
        texts[k] = value[0] == 't' ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
      } else if (type == kFloat4 || type == kFloat8) {
        const QByteArray server(value);
        bool ok = false;
        double number = server.toDouble(&ok);
        if (!ok) {
          if (server == "NaN") number = std::numeric_limits<double>::quiet_NaN();
          else if (server == "Infinity") number = std::numeric_limits<double>::infinity();
          else if (server == "-Infinity") number = -std::numeric_limits<double>::infinity();
        }
        texts[k] = QVariant(number).toString().toUtf8();
      } else if (type == kBytea) {
        std::size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
        texts[k] = bytes ? QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length)) : QByteArray();
        if (bytes) PQfreemem(bytes);
      } else {
        texts[k] = QByteArray(value, PQgetlength(r, row, i));
      }
      bound += RowStore::TextBound(static_cast<std::size_t>(texts[k].size()));
    }
    store.BeginRow(bound);
    for (int i = 0; i < columns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (PQgetisnull(r, row, i)) store.PutNull();
      else if (rows->integerColumns[k]) store.PutInteger(std::strtoll(PQgetvalue(r, row, i), nullptr, 10));
      else store.PutText(texts[k].constData(), static_cast<std::size_t>(texts[k].size()));
    }
    store.EndRow();
  }
  return rows;
}

}  // namespace

bool RunPostgreSQLParams(PGconn* c, const std::string& sql, const std::vector<StatementParam>& params, bool readRows,
                         ParamRun& out) {
  if (!c || PQstatus(c) != CONNECTION_OK || PQisBusy(c)) return false;
  // Every parameter as text, of a type that the server infers from the
  // statement; an integer in its decimal form.
  std::vector<std::string> texts;
  texts.reserve(params.size());
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const StatementParam& p : params) texts.push_back(p.isInteger ? std::to_string(p.integer) : p.text);
  for (std::size_t i = 0; i < params.size(); ++i) values.push_back(params[i].null ? nullptr : texts[i].c_str());
  PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                             nullptr, 0);
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  out = ParamRun();
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
    out.returnsRows = status == PGRES_TUPLES_OK;
    const char* tuples = PQcmdTuples(r);
    out.rowsAffected = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    if (readRows && out.returnsRows) out.rows = RowsAsQt(r);
  } else {
    // As Qt's driver words it: libpq's message, then the SQLSTATE in
    // brackets.
    out.failed = true;
    const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    out.code = code ? code : "";
    const char* message = r ? PQresultErrorMessage(r) : nullptr;
    out.text = message && *message ? message : PQerrorMessage(c);
    if (!out.code.empty()) out.text += "(" + out.code + ")";
    out.connectionOpen = PQstatus(c) == CONNECTION_OK;
  }
  PQclear(r);
  return true;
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
