// The framework names the described boxes that no label names, and the
// list boxes, after their columns, once it knows them.
#include <gtest/gtest.h>

#include "tests/framework/Fixture.h"

namespace {

using namespace fixture;

class AccessibleNames : public FrameworkTest {};

std::string NameOf(const TFixtureForm& form, const std::string& control) {
  return form.Get<TControl>(control).AccessibleName();
}

TEST_F(AccessibleNames, ControlTextBoxesWithoutALabelAreNamedAfterTheirColumns) {
  // The fixture's labels stand nowhere near the boxes, so none pairs.
  for (const char* memoOrEdit : {"TEdit", "TMemo"}) {
    SCOPED_TRACE(memoOrEdit);
    auto form = MakeFixtureForm(SampleDesign({true, memoOrEdit}), "ParmBuild");
    EXPECT_EQ(NameOf(*form, "Edit1"), "SEQNUM");
    EXPECT_EQ(NameOf(*form, "Edit2"), "CODE");
    EXPECT_EQ(NameOf(*form, "Edit3"), "DESCRIPTION");
    EXPECT_EQ(NameOf(*form, "ListBox1"), "DESCRIPTION") << "a list after the column it lists";
    EXPECT_EQ(NameOf(*form, "Delete"), "Delete") << "a button keeps its caption";
  }

  // A label's name, and a box's own, stay; only the unnamed box is named.
  std::string design = Replace(SampleDesign(), "Label2: TLabel\n", "Label2: TLabel\n  FocusControl = Edit2\n");
  design = Replace(design, "Edit3: TEdit\n", "Edit3: TEdit\n  AccessibleName = \"What it is\"\n");
  auto form = MakeFixtureForm(design, "ParmBuild");
  EXPECT_EQ(NameOf(*form, "Edit1"), "SEQNUM");
  EXPECT_EQ(NameOf(*form, "Edit2"), "Code:");
  EXPECT_EQ(NameOf(*form, "Edit3"), "What it is");
}

TEST_F(AccessibleNames, QuotedNamesAreNamedWithoutTheirQuotes) {
  auto form = MakeFixtureForm(
      Design(Block("TEdit", "Edit1", {"1 \"Order\".\"or\"\"der\" S"}) + Block("TEdit", "Edit2", {"1 T.\"a.b\" S"}) +
             Block("TEdit", "Edit3", {"1 BARE S"})),
      "ParmBuild");
  EXPECT_EQ(NameOf(*form, "Edit1"), "or\"der");
  EXPECT_EQ(NameOf(*form, "Edit2"), "a.b") << "a dot inside quotes belongs to the name";
  EXPECT_EQ(NameOf(*form, "Edit3"), "BARE");
}

TEST_F(AccessibleNames, CallbackBoxesAreNamedAtTheFirstFetch) {
  auto form = SampleForm("DynBuild");
  EXPECT_EQ(NameOf(*form, "Edit2"), "") << "InitDynSQL fetches no callback";
  form->FetchDynDescriptors("Update");
  EXPECT_EQ(NameOf(*form, "Edit1"), "SEQNUM");
  EXPECT_EQ(NameOf(*form, "Edit2"), "CODE");
  EXPECT_EQ(NameOf(*form, "Edit3"), "DESCRIPTION");
}

}  // namespace
