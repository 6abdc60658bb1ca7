// A generated editor on a table with the change log's triggers (an integer
// key): its list query orders by the listed column, then the key, and
// another user's changes patch its list (no full read) into what a full
// read gives, rows and order, ties of the listed column by the key as
// numbers. Both engines.
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "FormGenerator.h"
#include "TableEditor.h"
#include "tests/support/TempFolder.h"

namespace app_test {
namespace {

class GeneratedFeedTest : public GeneratedEditorTest {
 protected:
  // The list query's rows as "id who note", in its order.
  static std::vector<std::string> Listed(TTableEditor& e) {
    std::vector<std::string> out;
    TQuery& q = *e.FillListBox;
    for (q.First(); !q.Eof(); q.Next())
      out.push_back(q.FindField("id")->AsString() + " " + q.FindField("who")->AsString() + " " +
                    q.FindField("note")->AsString());
    return out;
  }
  vornik_test::TempFolder folder_{"vornik-generated-feed"};
};

// The listed column is not the table's last, so that a list patched with
// another field's text would show; ids 2, 10 and 30 tie on "Ann" and sort
// as numbers, not as texts.
TEST_P(GeneratedFeedTest, AnotherUsersChangesArePatchedIntoWhatAFullReadGives) {
  db->Exec("CREATE TABLE Crew (id INTEGER NOT NULL PRIMARY KEY, who VARCHAR(20) NOT NULL, note VARCHAR(20))");
  LogChanges("Crew", "id");
  for (const char* row : {"(10, 'Ann', 'a')", "(2, 'Bob', 'b')", "(30, 'Cyd', 'c')", "(4, 'Dee', 'd')"})
    db->Exec(std::string("INSERT INTO Crew VALUES ") + row);
  const std::string design = (folder_.Path() / "crew.form").string();
  std::ofstream(design) << GenerateEditorDesign("TEST_DB", "Crew").text;
  VornikpCreateEditor(design);
  Testing::ProcessEvents();
  TableEditor->Show();
  ASSERT_TRUE(Testing::Activate(*TableEditor));
  TTableEditor& e = *TableEditor;
  ASSERT_EQ(Items(e), (std::vector<std::string>{"Ann", "Bob", "Cyd", "Dee"}));
  int patches = 0, reads = 0;
  e.FillListBox->AfterOpen = [inner = e.FillListBox->AfterOpen, &patches, &reads, &e](TObject* s) {
    ++(e.FillListBox->RowsPatched() ? patches : reads);
    if (inner) inner(s);
  };

  SecondSession other("OTHER USER");
  for (const char* change : {
           "UPDATE Crew SET who = 'Ann' WHERE id = 30",  // moves, ties with Ann (10)
           "UPDATE Crew SET who = 'Ann' WHERE id = 2",   // moves before both
           "INSERT INTO Crew VALUES (7, 'Ann', 'new')",  // between 2 and 10
           "UPDATE Crew SET note = 'x' WHERE id = 10",   // stays
           "DELETE FROM Crew WHERE id = 2",
           "UPDATE Crew SET id = 1 WHERE id = 30",  // a new key: first of the Anns
       }) {
    SCOPED_TRACE(change);
    const int patchesBefore = patches;
    other.Exec(change);
    std::vector<std::string> full, fullItems;
    for (const auto& row : db->Rows("select id, who, coalesce(note, '') from Crew order by who, id")) {
      full.push_back(row[0] + " " + row[1] + " " + row[2]);
      fullItems.push_back(row[1]);
    }
    ASSERT_TRUE(Testing::WaitUntil([&] { return patches > patchesBefore && Items(e) == fullItems; }))
        << "listed: " << ::testing::PrintToString(Items(e)) << ", not patched: " << e.FillListBox->FeedNote();
    EXPECT_EQ(Listed(e), full);
    EXPECT_EQ(e.FillListBox->FeedNote(), "");
  }
  EXPECT_EQ(reads, 0) << "a full read";
  EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, GeneratedFeedTest, vornik_test::AllEngines(), vornik_test::EngineName);

}  // namespace
}  // namespace app_test
