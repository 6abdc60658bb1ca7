// The values that a query reads and writes: missing values, negative
// integers, characters beyond ASCII, backslashes, large rows, dates and
// times, and the same rows whichever reader reads them. Both engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/db/Query.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

TEST_P(DbTest, MissingValuesReadAsEmptyTextAndNegativeIntegersInDecimal) {
  db_->Exec("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (-2147483648, NULL, 'Anvils')");
  Connection c("TEST");
  TQuery& q = c.Sql(kList);
  q.Open();
  q.First();
  EXPECT_EQ(CurrentRow(q), (std::vector<std::string>{"-2147483648", "", "Anvils"}));
  EXPECT_TRUE(q.Fields(1).IsNull());
  EXPECT_FALSE(q.Fields(0).IsNull());
  EXPECT_EQ(q.Fields(0).AsInteger(), -2147483647 - 1);
  EXPECT_EQ(q.Fields(1).AsInteger(), 0);
  q.Next();
  EXPECT_THROW(q.Fields(1).AsInteger(), EConvertError);  // "BOL-03"
}

TEST_P(DbTest, TextKeepsItsCharactersBothWays) {
  const std::string text = "Größe \xE2\x82\xAC \xF0\x9F\x94\xA9 'x' \"y\"";  // umlauts, euro, emoji
  Connection c("TEST");
  c.Sql("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (10, 'U', :D)").Prepare();
  c.query.Params(0).SetAsString(text);
  c.query.ExecSQL();
  TQuery& q = c.Sql("select DESCRIPTION from Table1 where SEQNUM = 10");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), text);
}

TEST_P(DbTest, ABackslashIsAnOrdinaryCharacterWhateverTheServerSays) {
  // Quoting doubles apostrophes only; a server that treats a backslash as an
  // escape would let a typed \' end the quoted text early.
  if (!IsSqlite())
    db_->Exec("DO $$ BEGIN EXECUTE 'ALTER DATABASE ' || quote_ident(current_database()) || "
              "' SET standard_conforming_strings = off'; END $$");
  Connection c("TEST");
  c.Sql("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (11, 'B', 'ends in \\')").ExecSQL();
  c.Sql("insert into Table1 (SEQNUM, CODE, DESCRIPTION) values (12, 'B', 'a\\'' or ''1''=''1')")
      .ExecSQL();
  TQuery& q = c.Sql("select DESCRIPTION from Table1 where SEQNUM in (11, 12) order by SEQNUM");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "ends in \\");
  q.Next();
  EXPECT_EQ(q.Fields(0).AsString(), "a\\' or '1'='1");
}

TEST_P(DbTest, RowsLargerThanAStoreBlockKeepTheirValues) {
  const char* sql = IsSqlite()
      ? "select 1 as A, printf('%.*c', 3000000, 'x') as B union all select 2, 'short' "
        "union all select 3, printf('%.*c', 1048570, 'y') order by 1"
      : "select 1 as A, repeat('x', 3000000) as B union all select 2, 'short' "
        "union all select 3, repeat('y', 1048570) order by 1";
  Connection c("TEST");
  TQuery& q = c.Sql(sql);
  q.Open();
  ASSERT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.Fields(1).AsString(), std::string(3000000, 'x'));
  q.Next();
  EXPECT_EQ(q.Fields(1).AsString(), "short");
  q.Next();
  EXPECT_EQ(q.Fields(1).AsString(), std::string(1048570, 'y'));
  EXPECT_EQ(q.Fields(0).AsString(), "3");
}

// The rows the engine's own reader gives are those that Qt SQL gives (a
// statement with a parameter is read through Qt SQL): texts, integers,
// missing values, characters beyond ASCII, expressions, and the class of
// each dynamic field.
TEST_P(DbTest, TheEnginesOwnReaderReadsWhatQtReads) {
  Connection c("TEST");
  c.Sql("insert into Table1 values (-7, NULL, 'Écrous à œillet')").ExecSQL();
  c.Sql("insert into Table1 values (2147483646, '', '日本語の説明')").ExecSQL();
  c.Sql("insert into Table1 values (8, 'Q''T', NULL)").ExecSQL();
  std::vector<std::string> queries = {
      kList, "select SEQNUM + 1 as NEXTKEY, CODE || '!' as MARKED, DESCRIPTION from Table1 order by SEQNUM"};
  if (IsSqlite()) queries.push_back("select SEQNUM / 4.0, SEQNUM * 1e20, x'41FF', 1 + 1 from Table1 order by SEQNUM");
  for (const std::string& sql : queries) {
    SCOPED_TRACE(sql);
    TQuery& raw = c.Sql(sql);
    raw.Open();
    std::vector<std::string> rawClasses;
    for (int i = 0; i < raw.FieldCount(); ++i) rawClasses.push_back(raw.Fields(i).ClassName());
    const auto rawRows = AllRows(raw);

    const std::size_t orderBy = sql.find(" order by");
    TQuery& qt = c.Sql(sql.substr(0, orderBy) + " where SEQNUM > :Lowest" + sql.substr(orderBy));
    qt.Prepare();
    qt.Params(0).SetAsInteger(-1000);
    qt.Open();
    std::vector<std::string> qtClasses;
    for (int i = 0; i < qt.FieldCount(); ++i) qtClasses.push_back(qt.Fields(i).ClassName());
    EXPECT_EQ(rawRows, AllRows(qt));
    EXPECT_EQ(rawClasses, qtClasses);
    EXPECT_EQ(rawRows.size(), 9u);
  }
}

// Dates and times read as the database writes them, through the engine's
// own reader and through Qt's, with their microseconds, time zones and
// values that have no date of the calendar; written back, they stay as
// they were. SQLite keeps the text as it was written.
TEST_P(DbTest, DatesAndTimesReadAsTheDatabaseWritesThemAndWriteBackUnchanged) {
  Connection c("TEST");
  c.Sql("CREATE TABLE Stamps (id INT NOT NULL PRIMARY KEY, at TIMESTAMP, atz TIMESTAMP WITH TIME ZONE, "
        "day DATE, tod TIME, todz TIME WITH TIME ZONE)")
      .ExecSQL();
  c.Sql("INSERT INTO Stamps VALUES (1, '2025-04-28 09:15:00.123456', '2025-04-28 09:15:00.123456+05:30', "
        "'2025-04-28', '09:15:00.123456', '09:15:00.000001+02')")
      .ExecSQL();
  c.Sql("INSERT INTO Stamps VALUES (2, 'infinity', '-infinity', '0044-03-15 BC', '23:59:59.999999', "
        "'00:00:00-14:59')")
      .ExecSQL();
  c.Sql("INSERT INTO Stamps VALUES (3, NULL, NULL, NULL, NULL, NULL)").ExecSQL();
  const char* const columns[] = {"at", "atz", "day", "tod", "todz"};
  std::string asText = "select id";
  for (const char* column : columns) asText += std::string(", CAST(") + column + " AS TEXT)";
  asText += " from Stamps order by id";
  const auto written = db_->Rows(asText);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_NE(written[0][1].find("09:15:00.123456"), std::string::npos) << written[0][1];
  EXPECT_NE(written[0][5].find("09:15:00.000001+02"), std::string::npos) << written[0][5];

  TQuery& raw = c.Sql("select * from Stamps order by id");
  raw.Open();
  EXPECT_EQ(AllRows(raw), written) << "the engine's own reader";
  TQuery& qt = c.Sql("select * from Stamps where id > :Lowest order by id");
  qt.Prepare();
  qt.Params(0).SetAsInteger(0);
  qt.Open();
  const auto read = AllRows(qt);
  EXPECT_EQ(read, written) << "Qt's reader";

  for (const auto& row : read) {
    std::string update = "UPDATE Stamps SET ";
    for (std::size_t i = 1; i < row.size(); ++i)
      update += std::string(i > 1 ? ", " : "") + columns[i - 1] + " = " +
                (row[i].empty() ? "NULL" : "'" + row[i] + "'");
    c.Sql(update + " WHERE id = " + row[0]).ExecSQL();
  }
  EXPECT_EQ(db_->Rows(asText), written);
}

}  // namespace
}  // namespace db_test
