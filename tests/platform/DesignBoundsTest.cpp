// Designs are user input: the numbers a design may ask for are bounded
// (places, sizes, font heights, tab orders, lengths), and a design of many
// components loads with the same component order, names and tab order as
// a small one. The name index of a component's owner follows renames and
// removals.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Testing.h"

namespace {

struct BoundCase {
  const char* property;  // as the design writes it
  const char* design;    // a design with "%" where the number goes
  int line;              // the line of the property
  long long low, high;   // the accepted range
  // Reads the value back from the loaded form; empty when the setter maps
  // the number to another (lengths outside 1 to 255 are 255, an item
  // height of 0 is the font's).
  int (*read)(TForm&);
};

std::string WithNumber(const char* design, long long n) {
  std::string d = design;
  return d.replace(d.find('%'), 1, std::to_string(n));
}

TControl& Control(TForm& f, const char* name) { return *dynamic_cast<TControl*>(f.FindComponent(name)); }

const BoundCase kBoundCases[] = {
    {"Left", "F: TForm\nB: TButton\n  Left = %\n", 3, -32768, 32767,
     [](TForm& f) { return Control(f, "B").Left(); }},
    {"Top", "F: TForm\nB: TButton\n  Top = %\n", 3, -32768, 32767,
     [](TForm& f) { return Control(f, "B").Top(); }},
    {"Width", "F: TForm\nB: TButton\n  Width = %\n", 3, 0, 32767,
     [](TForm& f) { return Control(f, "B").Width(); }},
    {"Height", "F: TForm\n# a tall button\nB: TButton\n  Caption = \"Tall\"\n  Height = %\n", 5, 0, 32767,
     [](TForm& f) { return Control(f, "B").Height(); }},
    {"Width", "F: TForm\n  Width = %\n", 2, 0, 32767, [](TForm& f) { return f.Width(); }},
    {"Height", "F: TForm\n  Height = %\n", 2, 0, 32767, [](TForm& f) { return f.Height(); }},
    {"Left", "F: TForm\n  Left = %\n", 2, -32768, 32767, [](TForm& f) { return f.Left(); }},
    {"Bounds", "F: TForm\nL: TLabel\n  Bounds = %, 2, 3, 4\n", 3, -32768, 32767,
     [](TForm& f) { return Control(f, "L").Left(); }},
    {"Bounds", "F: TForm\nL: TLabel\n  Bounds = 1, %, 3, 4\n", 3, -32768, 32767,
     [](TForm& f) { return Control(f, "L").Top(); }},
    {"Bounds", "F: TForm\nL: TLabel\n  Bounds = 1, 2, %, 4\n", 3, 0, 32767,
     [](TForm& f) { return Control(f, "L").Width(); }},
    {"Bounds", "F: TForm\nL: TLabel\n  Bounds = 1, 2, 3, %\n", 3, 0, 32767,
     [](TForm& f) { return Control(f, "L").Height(); }},
    {"TabOrder", "F: TForm\nE: TEdit\n  TabOrder = %\nE2: TEdit\n", 3, 0, 32767,
     [](TForm& f) { return Control(f, "E").TabOrder(); }},
    {"Font.Height", "F: TForm\n  Font.Height = %\n", 2, -1000, 1000, [](TForm& f) { return f.FontHeight(); }},
    {"Anchors", "F: TForm\nB: TButton\n  Anchors = %, 0, 0, 0\n", 3, 0, 100,
     [](TForm& f) { return Control(f, "B").Anchors().left; }},
    {"Anchors", "F: TForm\nB: TButton\n  Anchors = 0, 0, 0, %\n", 3, 0, 100,
     [](TForm& f) { return Control(f, "B").Anchors().bottom; }},
    {"MaxLength", "F: TForm\nE: TEdit\n  MaxLength = %\n", 3, 0, 32767, nullptr},
    {"MaxLength", "F: TForm\nM: TMemo\n  MaxLength = %\n", 3, 0, 32767, nullptr},
    {"ItemHeight", "F: TForm\nL: TListBox\n  ItemHeight = %\n", 3, 0, 32767, nullptr},
};

TEST(DesignBounds, NumbersAtTheLimitsLoadAndBeyondThemAreRefusedWithTheLine) {
  for (const BoundCase& c : kBoundCases) {
    for (long long n : {c.low, c.high}) {
      SCOPED_TRACE(WithNumber(c.design, n));
      TForm form(nullptr);
      ASSERT_NO_THROW(form.InitializeFormFromText(WithNumber(c.design, n), "Big.form"));
      if (c.read) {
        EXPECT_EQ(c.read(form), n);
      }
    }
    for (long long n : {c.low - 1, c.high + 1, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)}) {
      SCOPED_TRACE(WithNumber(c.design, n));
      TForm form(nullptr);
      try {
        form.InitializeFormFromText(WithNumber(c.design, n), "Big.form");
        ADD_FAILURE() << "no error";
      } catch (const EDesignError& e) {
        const std::string where = "Big.form, line " + std::to_string(c.line) + ": '" + c.property + "' of ";
        EXPECT_EQ(e.Message().substr(0, where.size()), where);
        const std::string what = "the number " + std::to_string(n) + " is out of range (" + std::to_string(c.low) +
                                 " to " + std::to_string(c.high) + ")";
        EXPECT_NE(e.Message().find(what), std::string::npos) << e.Message();
      }
    }
  }
}

TEST(DesignBounds, NumbersAtTheLimitsThatMeanAnotherValue) {
  TForm form(nullptr);
  form.InitializeFormFromText("F: TForm\nE: TEdit\n  MaxLength = 0\nM: TMemo\n  MaxLength = 32767\n"
                              "E2: TEdit\n  MaxLength = 12\nL: TListBox\n  ItemHeight = 32767\n"
                              "L2: TListBox\n  ItemHeight = 0\nL3: TListBox\n",
                              "Lengths.form");
  EXPECT_EQ(dynamic_cast<TListBox*>(form.FindComponent("L"))->ItemHeight(), 32767);
  EXPECT_EQ(dynamic_cast<TListBox*>(form.FindComponent("L2"))->ItemHeight(),
            dynamic_cast<TListBox*>(form.FindComponent("L3"))->ItemHeight())
      << "an item height of 0 is the font's";
  EXPECT_EQ(dynamic_cast<TEdit*>(form.FindComponent("E"))->MaxLength(), 255);
  EXPECT_EQ(dynamic_cast<TMemo*>(form.FindComponent("M"))->MaxLength(), 255);
  EXPECT_EQ(dynamic_cast<TEdit*>(form.FindComponent("E2"))->MaxLength(), 12);
}

// What code (not a design) may still ask: the largest tab order is kept,
// and the next control does not go past it; the smallest font height is
// taken as the largest font the library makes.
TEST(DesignBounds, ExtremeNumbersFromCodeDoNotOverflow) {
  TForm form(nullptr);
  auto* a = new TEdit(&form);
  a->SetParent(&form);
  a->SetTabOrder(INT_MAX);
  auto* b = new TEdit(&form);
  b->SetParent(&form);
  EXPECT_EQ(a->TabOrder(), INT_MAX);
  EXPECT_EQ(b->TabOrder(), INT_MAX);

  form.SetFont("System", INT_MIN);
  EXPECT_EQ(form.FontHeight(), INT_MIN);
  EXPECT_GT(Testing::WidgetFontPixelSize(form), 0);
}

// ---- large designs: the same components, names and tab order ----

TEST(DesignLoading, NewControlsFollowTheHighestTabOrderOfTheirSiblingsAtTheirTurn) {
  // Each control without a TabOrder of its own comes after the highest
  // order of the controls before it, as it was when it was placed.
  TForm form(nullptr);
  form.InitializeFormFromText("F: TForm\n"
                              "A: TEdit\n"           // 0
                              "B: TEdit\n"           // 1, then 7
                              "  TabOrder = 7\n"
                              "C: TEdit\n"           // 8, then 2
                              "  TabOrder = 2\n"
                              "D: TEdit\n"           // 8
                              "L: TLabel\n"          // 9, no tab stop
                              "E: TButton\n"         // 10, then 0 (before A)
                              "  TabOrder = 0\n"
                              "  TabStop = true\n"
                              "S: TEdit\n"           // 10, not a tab stop
                              "  TabStop = false\n"
                              "G: TListBox\n",       // 11
                              "Order.form");
  std::vector<int> orders;
  for (const char* name : {"A", "B", "C", "D", "L", "E", "S", "G"}) orders.push_back(Control(form, name).TabOrder());
  EXPECT_EQ(orders, (std::vector<int>{0, 7, 2, 8, 9, 0, 10, 11}));

  // Tab goes by order, component order among equals, past the non-stops.
  form.SetBounds(0, 0, 500, 400);
  form.Show();
  ASSERT_TRUE(Testing::Activate(form));
  Control(form, "A").SetFocus();
  std::vector<std::string> visited;
  for (int i = 0; i < 6; ++i) {
    Testing::PressKey(form, "Tab");
    TControl* focused = FocusedControl();
    visited.push_back(focused ? focused->Name() : "(none)");
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"E", "C", "B", "D", "G", "A"}));
}

TEST(DesignLoading, ManyComponentsKeepTheirOrderAndAreFoundByName) {
  constexpr int kCount = 3000;
  std::string design;
  design = "F: TForm\n";
  for (int i = 0; i < kCount; ++i)
    design += (i % 2 ? "Edit" : "Label") + std::to_string(i) + (i % 2 ? ": TEdit\n" : ": TLabel\n");
  design += "label0: TLabel\n";
  TForm duplicate(nullptr);
  try {
    duplicate.InitializeFormFromText(design, "Many.form");
    ADD_FAILURE() << "no error";
  } catch (const EDesignError& e) {
    EXPECT_EQ(e.Message(), "Many.form, line " + std::to_string(kCount + 2) + ": duplicate component name 'label0'");
  }

  design.resize(design.size() - std::string("label0: TLabel\n").size());
  TForm form(nullptr);
  form.InitializeFormFromText(design, "Many.form");
  ASSERT_EQ(form.ComponentCount(), kCount);
  for (int i = 0; i < kCount; i += 97) {
    const std::string name = (i % 2 ? "EDIT" : "label") + std::to_string(i);
    SCOPED_TRACE(name);
    EXPECT_EQ(form.FindComponent(name), form.Components(i));
    EXPECT_EQ(form.DesignLine(*form.Components(i)), i + 2);
    EXPECT_EQ(Control(form, name.c_str()).TabOrder(), i);
  }
}

TEST(DesignLoading, AMemoTakesItsDesignLinesAsAddingThemOneByOneWould) {
  std::string design = "F: TForm\nBig: TMemo\n  Lines = ";
  constexpr int kLines = 3000;
  for (int i = 0; i < kLines; ++i) design += (i ? ",\n    \"line " : "\"line ") + std::to_string(i) + "\"";
  design += "\nEmpty: TMemo\n  Lines = \"\"\nTwo: TMemo\n  Lines = \"\", \"\"\nBreak: TMemo\n  Lines = \"a\\nb\", \"c\"\n";
  TForm form(nullptr);
  form.InitializeFormFromText(design, "Memo.form");
  auto memo = [&](const char* name) -> TMemo& { return *dynamic_cast<TMemo*>(form.FindComponent(name)); };
  ASSERT_EQ(memo("Big").Lines().Count(), kLines);
  EXPECT_EQ(memo("Big").Lines().Strings(0), "line 0");
  EXPECT_EQ(memo("Big").Lines().Strings(kLines - 1), "line " + std::to_string(kLines - 1));
  EXPECT_FALSE(memo("Big").Modified());
  // One empty line is kept apart from no text: the next line comes after it.
  memo("Empty").Lines().Add("x");
  EXPECT_EQ(memo("Empty").Text(), "\nx");
  EXPECT_EQ(memo("Two").Text(), "\n");
  EXPECT_EQ(memo("Two").Lines().Count(), 2);
  EXPECT_EQ(memo("Break").Lines().Count(), 3) << "a line break inside a line starts another";
  EXPECT_EQ(memo("Break").Text(), "a\nb\nc");
}

TEST(ComponentNames, FindComponentFollowsRenamesAndRemovalsInComponentOrder) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  auto* c = new TComponent(&owner);
  a->SetName("Alpha");
  b->SetName("Beta");
  c->SetName("BETA");
  EXPECT_EQ(owner.FindComponent("beta"), b) << "the first of equal names, in component order";
  EXPECT_EQ(owner.FindComponent("Gamma"), nullptr);
  EXPECT_EQ(owner.FindComponent(""), nullptr);

  a->SetName("beta");  // a comes before b in the list
  EXPECT_EQ(owner.FindComponent("Beta"), a);
  EXPECT_EQ(owner.FindComponent("Alpha"), nullptr) << "the old name is gone";
  a->SetName("");
  EXPECT_EQ(owner.FindComponent("beta"), b);
  EXPECT_EQ(owner.FindComponent(""), nullptr) << "an empty name is never found";

  delete b;
  EXPECT_EQ(owner.FindComponent("beta"), c);
  c->SetName("Gamma");
  EXPECT_EQ(owner.FindComponent("GAMMA"), c);
  EXPECT_EQ(owner.FindComponent("beta"), nullptr);
  // Names are cut to 63 characters before they are looked up.
  const std::string longName(70, 'n');
  a->SetName(longName);
  EXPECT_EQ(owner.FindComponent(longName.substr(0, 63)), a);
  EXPECT_EQ(owner.FindComponent(longName), nullptr);
  delete c;
  delete a;
  EXPECT_EQ(owner.FindComponent(longName.substr(0, 63)), nullptr);
}

}  // namespace
