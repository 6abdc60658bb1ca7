// A generated editor whose key is a point in time, with the change log's
// triggers on its table: the log writes such a key as its JSON text
// ("2025-01-02T08:00:00" on PostgreSQL), not as the rows give it, so the
// window must not patch by it. After each change by another user the list
// is what a full read gives. Both engines.
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "FormGenerator.h"
#include "TableEditor.h"
#include "tests/support/TempFolder.h"

namespace app_test {
namespace {

class TimeKeyFeedTest : public GeneratedEditorTest {
 protected:
  // Another user's changes, each listed as a full read gives them; the
  // list query as the generator writes it (by the listed column, then the
  // key) or, with `listQuery`, another.
  void ExpectChangesListed(const std::string& listQuery);
  vornik_test::TempFolder folder_{"vornik-time-key"};
};

// The listed column is not the table's last, so that a list patched by
// another field than the listed one would show.
void TimeKeyFeedTest::ExpectChangesListed(const std::string& listQuery) {
  db->Exec("CREATE TABLE Shifts (starts TIMESTAMP NOT NULL PRIMARY KEY, who VARCHAR(20) NOT NULL, note VARCHAR(20))");
  LogChanges("Shifts", "starts");
  for (const char* row : {"('2025-01-02 08:00:00', 'Ann', 'early')", "('2025-01-02 16:00:00', 'Bob', 'late')",
                          "('2025-01-03 08:00:00', 'Cyd', 'early')"})
    db->Exec(std::string("INSERT INTO Shifts VALUES ") + row);
  const std::string design = (folder_.Path() / "shifts.form").string();
  std::ofstream(design) << GenerateEditorDesign("TEST_DB", "Shifts").text;
  VornikpCreateEditor(design);
  Testing::ProcessEvents();
  TableEditor->Show();
  ASSERT_TRUE(Testing::Activate(*TableEditor));
  TTableEditor& e = *TableEditor;
  if (!listQuery.empty()) {
    e.FillListBox->Close();
    e.FillListBox->SQL().Clear();
    e.FillListBox->SQL().Add(listQuery);
    e.FillListBox->Open();
  }
  ASSERT_EQ(Items(e), (std::vector<std::string>{"Ann", "Bob", "Cyd"}));
  int reads = 0;
  e.FillListBox->AfterOpen = [inner = e.FillListBox->AfterOpen, &reads](TObject* s) {
    ++reads;
    if (inner) inner(s);
  };

  SecondSession other("OTHER USER");
  for (const char* change : {
           "UPDATE Shifts SET who = 'Abe' WHERE starts = '2025-01-03 08:00:00'",  // moves in the list
           "UPDATE Shifts SET starts = '2025-01-04 08:00:00' WHERE who = 'Bob'",  // a new key
           "DELETE FROM Shifts WHERE who = 'Ann'",
           "INSERT INTO Shifts VALUES ('2025-01-01 08:00:00', 'Dee', 'early')",
       }) {
    SCOPED_TRACE(change);
    const int readsBefore = reads;
    other.Exec(change);
    std::vector<std::string> full;
    for (const auto& row : db->Rows("select who from Shifts order by who, starts")) full.push_back(row[0]);
    ASSERT_TRUE(Testing::WaitUntil([&] { return reads > readsBefore && Items(e) == full; }))
        << "listed: " << ::testing::PrintToString(Items(e));
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_P(TimeKeyFeedTest, AnotherUsersChangeIsListedAsAFullReadGivesIt) { ExpectChangesListed(""); }

// Ordered by the listed column alone, the query itself would be patched:
// only the key's type keeps the window from looking for the log's text of
// the key among the rows.
TEST_P(TimeKeyFeedTest, AListOrderedByItsColumnAloneIsListedAsAFullReadGivesIt) {
  ExpectChangesListed("select * from Shifts order by who");
}

INSTANTIATE_TEST_SUITE_P(Engines, TimeKeyFeedTest, vornik_test::AllEngines(), vornik_test::EngineName);

}  // namespace
}  // namespace app_test
