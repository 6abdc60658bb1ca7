#include <QLocale>
#include <QString>

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "../Engine.h"
#include "SQLite.h"

namespace platform_internal {

namespace {

struct Authorized {
  bool other = false;    // a function, a pragma, anything but reading tables
  bool notMain = false;  // read a table of another database (temp, attached)
};

int Authorize(void* p, int action, const char*, const char*, const char* database, const char*) {
  auto* seen = static_cast<Authorized*>(p);
  if (action == SQLITE_READ) {
    if (!database || std::strcmp(database, "main") != 0) seen->notMain = true;
  } else if (action != SQLITE_SELECT) {
    seen->other = true;
  }
  return SQLITE_OK;
}

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Prepares one read-only statement that returns rows; false otherwise.
bool Prepare(sqlite3* db, const std::string& sql, Statement& s, ReadFacts* facts) {
  Authorized seen;
  const char* tail = nullptr;
  sqlite3_set_authorizer(db, Authorize, &seen);
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s.stmt, &tail);
  sqlite3_set_authorizer(db, nullptr, nullptr);
  if (rc != SQLITE_OK || !s.stmt) return false;
  // Qt's driver refuses a second statement; so does this reader, leaving
  // the error to it.
  for (const char* end = sql.data() + sql.size(); tail && tail < end; ++tail)
    if (!std::isspace(static_cast<unsigned char>(*tail))) return false;
  if (!sqlite3_stmt_readonly(s.stmt) || sqlite3_column_count(s.stmt) == 0) return false;
  if (facts) {
    facts->reusable = !seen.other;
    facts->shareable = !seen.other && !seen.notMain;
  }
  return true;
}

// As Qt's driver types a column: by its declared type, else (an
// expression) by the first row's value.
bool IntegerColumn(sqlite3_stmt* stmt, int column, bool haveRow) {
  if (const char* declared = sqlite3_column_decltype(stmt, column); declared && *declared) {
    std::string type(declared);
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type == "integer" || type == "int";
  }
  return haveRow && sqlite3_column_type(stmt, column) == SQLITE_INTEGER;
}

}  // namespace

bool InspectSQLite(sqlite3* db, const std::string& sql, ReadFacts* facts) {
  Statement s;
  return Prepare(db, sql, s, facts);
}

SharedRows ReadSQLite(sqlite3* db, const std::string& sql, ReadFacts* facts) {
  Statement s;
  if (!Prepare(db, sql, s, facts)) return nullptr;
  sqlite3_stmt* stmt = s.stmt;
  const int columns = sqlite3_column_count(stmt);
  auto rows = std::make_shared<RowSet>(columns);
  RowStore& store = rows->store;
  for (int i = 0; i < columns; ++i) {
    // The name as the engine gives it, double quotes in it and all (a
    // column "x""y" is x"y), as the table's schema names the column.
    rows->columnNames.emplace_back(sqlite3_column_name(stmt, i));
  }

  if (facts && facts->earlier) store.ShareWith(facts->earlier->store);
  // Each cell through its value: one call into the library in place of
  // three (type, text, bytes), each of which takes the connection's mutex.
  // The values are read on this thread only, while the statement is
  // stepped here, which is all an unprotected value asks.
  std::vector<sqlite3_value*> values(static_cast<std::size_t>(columns));
  std::vector<int> types(static_cast<std::size_t>(columns));
  std::vector<const char*> texts(static_cast<std::size_t>(columns));
  std::vector<std::size_t> lengths(static_cast<std::size_t>(columns));
  std::vector<std::string> numbers(static_cast<std::size_t>(columns));
  int rc;
  bool first = true;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first) {
      for (int i = 0; i < columns; ++i) rows->integerColumns.push_back(IntegerColumn(stmt, i, true));
      first = false;
    }
    std::size_t bound = 0;
    for (int i = 0; i < columns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      sqlite3_value* value = values[k] = sqlite3_column_value(stmt, i);
      const int type = types[k] = sqlite3_value_type(value);
      if (type == SQLITE_INTEGER || type == SQLITE_NULL) {
        bound += RowStore::IntegerBound();
        continue;
      }
      if (type == SQLITE_FLOAT) {
        // The text Qt gives a double: the shortest that reads back the same.
        numbers[k] = QString::number(sqlite3_value_double(value), 'g', QLocale::FloatingPointShortest).toStdString();
        texts[k] = numbers[k].data();
        lengths[k] = numbers[k].size();
      } else if (type == SQLITE_BLOB) {
        texts[k] = static_cast<const char*>(sqlite3_value_blob(value));
        lengths[k] = static_cast<std::size_t>(sqlite3_value_bytes(value));
      } else {
        texts[k] = reinterpret_cast<const char*>(sqlite3_value_text(value));
        lengths[k] = static_cast<std::size_t>(sqlite3_value_bytes(value));
      }
      bound += RowStore::TextBound(lengths[k]);
    }
    store.BeginRow(bound);
    for (int i = 0; i < columns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      switch (types[k]) {
        case SQLITE_NULL: store.PutNull(); break;
        case SQLITE_INTEGER: store.PutInteger(sqlite3_value_int64(values[k])); break;
        default: store.PutText(texts[k] ? texts[k] : "", lengths[k]);
      }
    }
    store.EndRow();
  }
  store.EndSharing();
  if (rc != SQLITE_DONE) return nullptr;
  if (first)
    for (int i = 0; i < columns; ++i) rows->integerColumns.push_back(IntegerColumn(stmt, i, false));
  return rows;
}

}  // namespace platform_internal
