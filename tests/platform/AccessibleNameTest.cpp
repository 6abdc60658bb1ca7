// The names that assistive technology gives the controls: a label names
// the box it stands for, named in the design or found beside it when the
// form loads; buttons by their captions; any control by a name of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Testing.h"

namespace {

std::unique_ptr<TForm> Load(const std::string& components) {
  auto form = std::make_unique<TForm>(nullptr);
  form->InitializeFormFromText("Form1: TForm\n  Bounds = 0, 0, 600, 400\n" + components, "A11y.form");
  return form;
}

std::string Label(const std::string& name, const std::string& caption, int left, int top, int width,
                  const std::string& extra = "") {
  return name + ": TLabel\n  Bounds = " + std::to_string(left) + ", " + std::to_string(top) + ", " +
         std::to_string(width) + ", 20\n  Caption = \"" + caption + "\"\n" + extra;
}

std::string Box(const std::string& name, const std::string& cls, int left, int top,
                const std::string& extra = "") {
  return name + ": " + cls + "\n  Bounds = " + std::to_string(left) + ", " + std::to_string(top) +
         ", 120, 29\n" + extra;
}

std::string NameOf(const TForm& form, const std::string& control) {
  auto* c = dynamic_cast<TControl*>(form.FindComponent(control));
  return c ? c->AccessibleName() : "<no control " + control + ">";
}

// The pairing after load: which box each label names (by the name that the
// box gets), over the places of the label and the box.
TEST(AccessibleName, LabelsPairWithTheBoxJustRightOfThemOnTheSameRow) {
  struct Case {
    std::string name;
    std::string components;
    std::vector<std::pair<std::string, std::string>> names;  // box, its name
  };
  const std::vector<Case> cases = {
      {"a label just left of each kind of box",
       Label("L1", "Code:", 235, 20, 46) + Box("E1", "TEdit", 287, 14) +
           Label("L2", "Notes:", 10, 100, 60) + Box("M1", "TMemo", 75, 96) +
           Label("L3", "Rows:", 10, 200, 50) + Box("B1", "TListBox", 60, 192),
       {{"E1", "Code:"}, {"M1", "Notes:"}, {"B1", "Rows:"}}},
      {"touching and slightly overlapping the box",
       Label("L1", "A:", 100, 20, 50) + Box("E1", "TEdit", 150, 14) +
           Label("L2", "B:", 100, 60, 54) + Box("E2", "TEdit", 150, 54),
       {{"E1", "A:"}, {"E2", "B:"}}},
      {"too far left, too far into the box, right of it",
       Label("L1", "Far:", 10, 20, 50) + Box("E1", "TEdit", 100, 14) +
           Label("L2", "Into:", 100, 60, 80) + Box("E2", "TEdit", 150, 54) +
           Label("L3", "After:", 300, 100, 50) + Box("E3", "TEdit", 150, 94),
       {{"E1", ""}, {"E2", ""}, {"E3", ""}}},
      {"a row above or below the box",
       Label("L1", "Above:", 100, 0, 50) + Box("E1", "TEdit", 155, 40) +
           Label("L2", "Below:", 100, 100, 50) + Box("E2", "TEdit", 155, 60),
       {{"E1", ""}, {"E2", ""}}},
      {"the nearer of two boxes, one label to a box",
       Label("L1", "Near:", 100, 20, 50) + Box("E1", "TEdit", 175, 14) + Box("E2", "TEdit", 152, 14) +
           Label("L2", "Again:", 100, 24, 50),
       {{"E2", "Near:"}, {"E1", "Again:"}}},
      {"the design's FocusControl wins over the places",
       Label("L1", "Key:", 100, 20, 50, "  FocusControl = E2\n") + Box("E1", "TEdit", 153, 14) +
           Box("E2", "TEdit", 300, 200) + Label("L2", "Other:", 100, 16, 50),
       {{"E2", "Key:"}, {"E1", "Other:"}}},
      {"a box with a name of its own is not taken",
       Label("L1", "Code:", 100, 20, 50) + Box("E1", "TEdit", 153, 14, "  AccessibleName = \"Item code\"\n"),
       {{"E1", "Item code"}}},
      {"buttons are named by their captions, without the accelerator's mark",
       Label("L1", "Go:", 100, 20, 50) + "Go: TButton\n  Bounds = 153, 14, 94, 31\n  Caption = \"&Go on\"\n",
       {{"Go", "Go on"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = Load(c.components);
    for (const auto& [box, name] : c.names) EXPECT_EQ(NameOf(*form, box), name) << box;
  }
}

TEST(AccessibleName, TheLabelNamesItsBoxAsItsCaptionReads) {
  auto form = Load(Label("L1", "Code:", 100, 20, 50) + Box("E1", "TEdit", 153, 14) + Box("E2", "TEdit", 153, 100));
  auto& label = dynamic_cast<TLabel&>(*form->FindComponent("L1"));
  auto& e1 = dynamic_cast<TEdit&>(*form->FindComponent("E1"));
  auto& e2 = dynamic_cast<TEdit&>(*form->FindComponent("E2"));
  EXPECT_EQ(label.FocusControl(), &e1);
  label.SetCaption("Item code:");
  EXPECT_EQ(e1.AccessibleName(), "Item code:") << "a new caption renames the box";

  // An "&" is a plain character of the caption: it is shown, and named.
  label.SetCaption("R&D code:");
  EXPECT_EQ(label.Caption(), "R&D code:");
  EXPECT_EQ(e1.AccessibleName(), "R&D code:");
  label.SetCaption("Code:");
  EXPECT_EQ(e1.AccessibleName(), "Code:");
  label.SetCaption("R&D:");

  // Another focus control: the first box loses the label's name.
  label.SetFocusControl(&e2);
  EXPECT_EQ(e1.AccessibleName(), "");
  EXPECT_EQ(e2.AccessibleName(), "R&D:");
  label.SetFocusControl(nullptr);
  EXPECT_EQ(label.FocusControl(), nullptr);
  EXPECT_EQ(e2.AccessibleName(), "");

  // A name of the box's own outlasts the label, and giving it up lets the
  // label name the box again.
  label.SetCaption("Code:");
  label.SetFocusControl(&e1);
  e1.SetAccessibleName("Item code");
  EXPECT_EQ(e1.AccessibleName(), "Item code");
  e1.SetAccessibleName("");
  EXPECT_EQ(e1.AccessibleName(), "Code:");

  // The box goes first: the label names nothing.
  delete &e1;
  EXPECT_EQ(label.FocusControl(), nullptr);
  label.SetCaption("Gone:");
}

}  // namespace
