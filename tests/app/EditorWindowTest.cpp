// The window of a generated editor: the status line covers none of its
// controls, the list and the boxes grow with the window (which is never
// smaller than its design), and a long value shows its start.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "FormGenerator.h"
#include "TableEditor.h"
#include "tests/support/TempFolder.h"

namespace app_test {
namespace {

using Rect = Testing::ScreenRect;

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

int ToScreen(int design) { return static_cast<int>(std::lround(design * Testing::DesignScale())); }

const std::string kStreet =
    "Apartment 4, Second Floor, 1234 Long Boulevard of the Old Harbour Quarter, Southtown, Far County";

// Every control of the form lies inside its window and clear of its status
// line, which shows a note.
void ExpectRoomForTheStatusLine(TForm& form, const std::string& when) {
  form.SetStatusText("The table has changed, but it could not be read again: a long reason");
  const Rect window = Testing::WidgetGeometry(form);
  const Rect line = Testing::StatusLineGeometry(form);
  ASSERT_GT(line.height, 0) << when;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(form.Components(i));
    if (!c) continue;
    const Rect r = Testing::WidgetGeometry(*c);
    EXPECT_FALSE(Overlap(r, line)) << c->Name() << " " << when;
    EXPECT_LE(r.left + r.width, window.width) << c->Name() << " " << when;
    EXPECT_LE(r.top + r.height, window.height) << c->Name() << " " << when;
  }
}

class EditorWindowTest : public ::testing::Test, protected AppTestBase {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDatabase(Engine::SQLite));
    db->Exec("CREATE TABLE Places (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, "
             "street VARCHAR(120), n INT)");
    db->Exec("INSERT INTO Places VALUES (1, 'Harbour office', '" + kStreet + "', 7)");
    const std::string path = (folder_ / "places.form").string();
    std::ofstream(path) << GenerateEditorDesign("TEST_DB", "Places").text;
    VornikpCreateEditor(path);
    Testing::ProcessEvents();
    TableEditor->Show();
    ASSERT_TRUE(Testing::Activate(*TableEditor));
  }
  void TearDown() override {
    delete TableEditor;
    TableEditor = nullptr;
    StopAll();
  }
  TControl& Named(const std::string& name) { return *dynamic_cast<TControl*>(TableEditor->FindComponent(name)); }
  vornik_test::TempFolder folder_{"vornik-editor-window"};
};

TEST_F(EditorWindowTest, TheListAndTheBoxesGrowWithTheWindowAndTheStatusLineCoversNothing) {
  ExpectRoomForTheStatusLine(*TableEditor, "at the design size");

  // Edit1 id, Edit2 name, Edit3 street, Edit4 n.
  const std::vector<std::string> names = {"ListBox1", "Label1", "Label3", "Edit1", "Edit2",
                                          "Edit3",    "Edit4",  "NewCancel", "Delete", "AddUpdate"};
  std::vector<std::vector<int>> design;
  for (const std::string& n : names) {
    TControl& c = Named(n);
    design.push_back({c.Left(), c.Top(), c.Width(), c.Height()});
  }
  const int designWidth = TableEditor->Width();
  const int designHeight = TableEditor->Height();
  Testing::ResizeByUser(*TableEditor, ToScreen(designWidth + 300), ToScreen(designHeight + 100));
  ExpectRoomForTheStatusLine(*TableEditor, "grown");

  auto grown = [&](const std::string& n) {
    TControl& c = Named(n);
    const auto at = static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
    return std::vector<int>{c.Left() - design[at][0], c.Top() - design[at][1], c.Width() - design[at][2],
                            c.Height() - design[at][3]};
  };
  // The list takes part of the width and all of the height.
  const std::vector<int> list = grown("ListBox1");
  EXPECT_EQ(list[0], 0);
  EXPECT_GT(list[2], 50);
  EXPECT_EQ(list[3], 100);
  // The labels and the boxes move right by what the list grew; the text
  // boxes take the rest of the width, the number boxes keep theirs.
  for (const char* label : {"Label1", "Label3"}) EXPECT_EQ(grown(label), (std::vector<int>{list[2], 0, 0, 0})) << label;
  for (const char* number : {"Edit1", "Edit4"}) EXPECT_EQ(grown(number), (std::vector<int>{list[2], 0, 0, 0})) << number;
  for (const char* text : {"Edit2", "Edit3"}) EXPECT_EQ(grown(text), (std::vector<int>{list[2], 0, 300 - list[2], 0})) << text;
  // The buttons keep to the lower right corner.
  for (const char* button : {"NewCancel", "Delete", "AddUpdate"})
    EXPECT_EQ(grown(button), (std::vector<int>{300, 100, 0, 0})) << button;

  // The design's size is the smallest, and its places come back with it.
  const Rect smallest = Testing::ResizeByUser(*TableEditor, 100, 100);
  EXPECT_EQ(smallest.width, ToScreen(designWidth));
  EXPECT_EQ(smallest.height, ToScreen(designHeight));
  for (const std::string& n : names) EXPECT_EQ(grown(n), (std::vector<int>{0, 0, 0, 0})) << n;
  ExpectRoomForTheStatusLine(*TableEditor, "back at the design size");
}

TEST_F(EditorWindowTest, ALongValueShowsItsStart) {
  Testing::ClickItem(*TableEditor->ListBox1, 0);
  Testing::ProcessEvents();
  TControl& street = Named("Edit3");
  EXPECT_EQ(dynamic_cast<TEdit&>(street).Text(), kStreet);
  EXPECT_EQ(Testing::FirstCharShown(street), 0);
}

// The sample windows' designs had that room already.
TEST(SampleWindowTest, TheStatusLineCoversNoControlOfEitherSampleWindow) {
  struct Samples : AppTestBase {
    void Run() {
      ASSERT_TRUE(StartDatabase(Engine::SQLite));
      StartWindows();
      Form1->Show();
      Form2->Show();
      ExpectRoomForTheStatusLine(*Form1, "Form1");
      ExpectRoomForTheStatusLine(*Form2, "Form2");
      StopAll();
    }
  } samples;
  samples.Run();
}

}  // namespace
}  // namespace app_test
