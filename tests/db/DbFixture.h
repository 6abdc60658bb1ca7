#pragma once
// What the database components' tests share: a connection and a query on
// it as a form holds them, the sample rows as the list query gives them,
// and DbTest, whose cases run on SQLite and on the throwaway PostgreSQL
// server (QueryTest.cpp instantiates it over both engines; its cases stand
// in QueryTest.cpp, ValuesTest.cpp, ParameterTest.cpp, RefusalTest.cpp,
// ReuseAndWatchTest.cpp and DesignTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/db/TestDatabases.h"

namespace db_test {

using vornik_test::Engine;
using vornik_test::TestDatabase;

inline const char* const kList = "select * from Table1 order by Description";

// The sample rows in list order (by description).
inline const std::vector<std::vector<std::string>> kSampleByDescription = {
    {"3", "BOL-03", "Bolts"},   {"6", "CAB-06", "Cables"},  {"2", "GAD-02", "Gadgets"},
    {"4", "NUT-04", "Nuts"},    {"5", "SPR-05", "Springs"}, {"1", "WID-01", "Widgets"},
};

// A connection and a query on it, as a form holds them.
struct Connection {
  explicit Connection(const std::string& databaseName, const std::string& alias = "TEST_DB")
      : database(nullptr), query(nullptr) {
    database.SetAliasName(alias);
    database.SetDatabaseName(databaseName);
    database.SetLoginPrompt(false);
    query.SetName("Query1");
    query.SetDatabaseName(databaseName);
  }
  TQuery& Sql(const std::string& text) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(text);
    return query;
  }
  TDatabase database;
  TQuery query;
};

inline std::vector<std::string> CurrentRow(const TDataSet& ds) {
  std::vector<std::string> row;
  for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Fields(i).AsString());
  return row;
}

inline std::vector<std::vector<std::string>> AllRows(TQuery& q) {
  std::vector<std::vector<std::string>> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(CurrentRow(q));
  return rows;
}

class DbTest : public vornik_test::EngineTest {};

}  // namespace db_test
