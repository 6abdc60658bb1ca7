// Controls that follow their window: anchors read from and written to
// designs, the places that a larger window gives, and an edit box that
// shows the start of a text the program sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Testing.h"

namespace {

int ToScreen(int design) { return static_cast<int>(std::lround(design * Testing::DesignScale())); }

TControl& Control(TForm& f, const std::string& name) { return *dynamic_cast<TControl*>(f.FindComponent(name)); }

std::vector<int> Place(TControl& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

struct FollowCase {
  const char* name;
  TAnchors anchors;
  std::vector<int> grown;  // the place once the window is 100 wider and 50 taller
};

// The design place of every case: 20, 30, 100, 40 in a window of 400 by 300.
const std::vector<FollowCase> kFollowCases = {
    {"Stays", {}, {20, 30, 100, 40}},
    {"Stretches", {0, 0, 100, 0}, {20, 30, 200, 40}},
    {"GrowsBothWays", {0, 0, 100, 100}, {20, 30, 200, 90}},
    {"KeepsToTheCorner", {100, 100, 100, 100}, {120, 80, 100, 40}},
    {"Shares", {40, 0, 100, 50}, {60, 30, 160, 65}},
};

std::string FollowDesign() {
  TDesignWriter w;
  w.Component("F", "TForm").Bounds(0, 0, 400, 300);
  for (const FollowCase& c : kFollowCases)
    w.Component(c.name, "TButton")
        .Bounds(20, 30, 100, 40)
        .Anchors(c.anchors.left, c.anchors.top, c.anchors.right, c.anchors.bottom);
  return w.Text();
}

TEST(Anchors, WrittenAndReadBackAsTheyWere) {
  TForm form(nullptr);
  form.InitializeFormFromText(FollowDesign(), "Follow.form");
  for (const FollowCase& c : kFollowCases) EXPECT_EQ(Control(form, c.name).Anchors(), c.anchors) << c.name;
  // Four shares or nothing (their range is checked with the other numbers').
  for (const char* bad : {"Anchors = 0, 0, 100", "Anchors = 0, 0, 100, 0, 0", "Anchors = Right"}) {
    TForm f(nullptr);
    EXPECT_THROW(f.InitializeFormFromText(std::string("F: TForm\nB: TButton\n  ") + bad + "\n", "Bad.form"),
                 EDesignError)
        << bad;
  }
  // From code, a share beyond the range is its nearer end.
  TButton b(&form);
  b.SetAnchors({-5, 0, 250, 100});
  EXPECT_EQ(b.Anchors(), (TAnchors{0, 0, 100, 100}));
}

TEST(Anchors, ControlsFollowTheWindowAndReturnWithIt) {
  TForm form(nullptr);
  form.InitializeFormFromText(FollowDesign(), "Follow.form");
  form.Show();
  Testing::ResizeByUser(form, ToScreen(500), ToScreen(350));
  for (const FollowCase& c : kFollowCases) {
    TControl& control = Control(form, c.name);
    EXPECT_EQ(Place(control), c.grown) << c.name;
    const Testing::ScreenRect g = Testing::WidgetGeometry(control);
    EXPECT_EQ((std::vector<int>{g.left, g.top, g.width, g.height}),
              (std::vector<int>{ToScreen(c.grown[0]), ToScreen(c.grown[1]), ToScreen(c.grown[2]), ToScreen(c.grown[3])}))
        << c.name;
  }
  // The form's own size stays its design size, the smallest.
  EXPECT_EQ(form.Width(), 400);
  Testing::ResizeByUser(form, 1, 1);
  for (const FollowCase& c : kFollowCases) EXPECT_EQ(Place(Control(form, c.name)), (std::vector<int>{20, 30, 100, 40})) << c.name;
}

TEST(Anchors, APlaceSetInALargerWindowIsWhereTheAnchorsMoveFrom) {
  TForm form(nullptr);
  form.InitializeFormFromText(FollowDesign(), "Follow.form");
  form.Show();
  Testing::ResizeByUser(form, ToScreen(500), ToScreen(300));
  TControl& stretches = Control(form, "Stretches");
  stretches.SetBounds(10, 10, 300, 20);
  EXPECT_EQ(Place(stretches), (std::vector<int>{10, 10, 300, 20}));
  // Back at the design size, it is 100 narrower than it was set.
  Testing::ResizeByUser(form, ToScreen(400), ToScreen(300));
  EXPECT_EQ(Place(stretches), (std::vector<int>{10, 10, 200, 20}));
  // Anchors set now do not move it; the window's next change does.
  TControl& stays = Control(form, "Stays");
  stays.SetAnchors({100, 0, 100, 0});
  EXPECT_EQ(Place(stays), (std::vector<int>{20, 30, 100, 40}));
  Testing::ResizeByUser(form, ToScreen(430), ToScreen(300));
  EXPECT_EQ(Place(stays), (std::vector<int>{50, 30, 100, 40}));
}

TEST(Anchors, TheStatusLineStaysAlongTheBottomOfAGrownWindow) {
  TForm form(nullptr);
  form.InitializeFormFromText(FollowDesign(), "Follow.form");
  form.Show();
  form.SetStatusText("The table has changed.");
  Testing::ResizeByUser(form, ToScreen(500), ToScreen(350));
  const Testing::ScreenRect line = Testing::StatusLineGeometry(form);
  const Testing::ScreenRect window = Testing::WidgetGeometry(form);
  EXPECT_GT(line.height, 0);
  EXPECT_EQ(line.top + line.height, window.height - ToScreen(6));
  EXPECT_EQ(line.width, window.width - 2 * ToScreen(15));
  form.SetStatusText("");
  EXPECT_EQ(Testing::StatusLineGeometry(form).height, 0);
}

TEST(EditBox, ALongTextThatTheProgramSetsShowsItsStart) {
  TForm form(nullptr);
  form.InitializeFormFromText("F: TForm\n  Bounds = 0, 0, 400, 100\nE: TEdit\n  Bounds = 10, 10, 121, 29\n"
                              "  Text = \"" + std::string(80, 'W') + "\"\n",
                              "Long.form");
  form.Show();
  Testing::ProcessEvents();
  auto& box = *dynamic_cast<TEdit*>(form.FindComponent("E"));
  EXPECT_EQ(box.SelStart(), 0);
  EXPECT_EQ(Testing::FirstCharShown(box), 0) << "a design's text";
  // Typing goes on at the end, and the box scrolls to it.
  Testing::TypeText(box, "xyz");
  EXPECT_EQ(box.SelStart(), 83);
  EXPECT_GT(Testing::FirstCharShown(box), 40);
  box.SetText("Ünïcödé " + std::string(70, 'W'));
  EXPECT_EQ(box.SelStart(), 0);
  EXPECT_EQ(Testing::FirstCharShown(box), 0) << "a text set while the box has the focus";
  EXPECT_EQ(box.Text(), "Ünïcödé " + std::string(70, 'W'));
}

}  // namespace
