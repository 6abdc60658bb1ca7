// The change calls of a watched query against what holds them back: a
// modal box that the dialogs show. Every case runs on SQLite and on the
// throwaway PostgreSQL server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Dialogs.h"
#include "platform/Testing.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/db/TestDatabases.h"

using vornik_test::Engine;
using vornik_test::TestDatabase;

namespace {

class ChangeWatchTest : public vornik_test::EngineTest {};

void Connect(TDatabase& database, TQuery& query, const std::string& name, const std::string& sql) {
  database.SetAliasName("TEST_DB");
  database.SetDatabaseName(name);
  database.SetLoginPrompt(false);
  query.SetDatabaseName(name);
  query.SQL().Add(sql);
}

// A change that is found while a message box is open is told once the box
// has closed, never under it.
TEST_P(ChangeWatchTest, AChangeFoundUnderAMessageBoxIsToldAfterTheBoxCloses) {
  TDatabase watcherDatabase(nullptr), otherDatabase(nullptr);
  TQuery list(nullptr), other(nullptr);
  Connect(watcherDatabase, list, "WATCHER", "select * from Table1 order by Description");
  Connect(otherDatabase, other, "OTHER", "insert into Table1 values (40, 'NEW', 'Axles')");
  int calls = 0;
  list.OnTablesChanged = [&](TObject*) { ++calls; };
  list.Open();

  bool found = false;
  int callsUnderTheBox = -1;
  Testing::OnNextRealBox(
      [&](const Testing::RealBox&) {
        other.ExecSQL();
        found = Testing::WaitUntil([&] { return list.TablesChanged(); });
        // Well past the time of the first call, which a box open nowhere
        // would have let through.
        Testing::WaitUntil([&] { return calls > 0; }, 1500);
        callsUnderTheBox = calls;
      },
      "OK");
  EXPECT_EQ(MessageDlg("A box", mtInformation, {mbOK}, 0), mrOk);
  EXPECT_TRUE(found);
  EXPECT_EQ(callsUnderTheBox, 0);
  EXPECT_TRUE(Testing::WaitUntil([&] { return calls > 0; }));
  list.OnTablesChanged = {};
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangeWatchTest, vornik_test::AllEngines(), vornik_test::EngineName);

}  // namespace
