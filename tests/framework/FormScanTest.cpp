// The framework form's construction, build modes and the component scan in
// both modes, with its failure paths and the allocation guard.
#include <gtest/gtest.h>

#include "tests/framework/Fixture.h"

namespace {

using namespace fixture;

// Most tests here build a whole form from a textual design and a build mode, because the scan runs
// while the form is being created, then compare what the form recorded with what is left in its
// controls. An empty mode gives a form whose controls still hold their design texts.
class FormScan : public FrameworkTest {};

// One registry line flattened to plain values, so that a mismatch can be compared and printed
// without touching the entry objects.
struct RegistryRow {
  std::string key;
  std::int16_t index;
  std::string kind;
};

// An object that is not a TComponentEntry gives index -99 and kind "?", which match no expected
// row, so a wrong object shows up as a failed comparison and not as a null dereference.
std::vector<RegistryRow> RegistryRows(const TDynSQLClass& form) {
  std::vector<RegistryRow> rows;
  for (int i = 0; i < form.Registry->Count(); ++i) {
    auto* e = dynamic_cast<TComponentEntry*>(form.Registry->Objects(i));
    rows.push_back({form.Registry->Strings(i), e ? e->ComponentIndex : std::int16_t(-99),
                    e ? e->ControlClass.str() : "?"});
  }
  return rows;
}

// The index is looked up by name in the form under test and not written as a number, so inserting
// a component into the design does not break the callers.
void ExpectButtonRef(const TFixtureForm& form, const TButtonRef* ref, const std::string& name,
                     const std::string& caption) {
  SCOPED_TRACE(name);
  // A fatal assertion leaves only this helper: the calling test goes on with its next check, and
  // the trace tells which button was missing.
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Caption.str(), caption);
  EXPECT_EQ(ref->ComponentIndex, form.IndexOf(name));
}

TEST_F(FormScan, ConstructionStartsEmptyAndAScanWithoutModeChangesNothing) {
  auto form = MakeFixtureForm(SampleDesign(), "");
  // The empty mode stays empty here, whereas an explicit SetBuildMode("") selects DynBuild, as the
  // next test shows.
  EXPECT_EQ(form->CallReason.str(), "");
  EXPECT_EQ(form->BuildMode.str(), "");
  EXPECT_EQ(form->ParmFirst, nullptr);
  EXPECT_EQ(form->ParmLast, nullptr);
  EXPECT_EQ(form->DisplayFirst, nullptr);
  EXPECT_EQ(form->DynFirst, nullptr);
  EXPECT_EQ(form->ProcFirst, nullptr);
  EXPECT_EQ(form->InsertColumns, "");
  EXPECT_EQ(form->InsertValues, "");
  EXPECT_EQ(form->FallbackSQL, "");
  EXPECT_EQ(form->ParamCount, 0);
  ASSERT_NE(form->Registry, nullptr);
  EXPECT_EQ(form->Registry->Count(), 0);

  // With neither mode set, the scan must not take even the button references, and the controls
  // must keep everything: the first edit's text, the query's three lines and the list box's two
  // items.
  form->InitDynSQL(form.get());
  EXPECT_EQ(form->AddUpdateButton, nullptr);
  EXPECT_EQ(form->NewCancelButton, nullptr);
  EXPECT_EQ(form->DeleteButton, nullptr);
  EXPECT_EQ(form->ParmFirst, nullptr);
  EXPECT_EQ(form->Registry->Count(), 0);
  EXPECT_EQ(form->Get<TEdit>("Edit1").Text(), SampleText(kSampleColumns[0]));
  EXPECT_EQ(form->Get<TQuery>("Query1").SQL().Count(), 3);
  EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), 2);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FormScan, SetBuildModeKnowsOnlyTwoModes) {
  auto form = MakeFixtureForm(SampleDesign(), "");
  // Each pair is the mode passed in and the mode stored. Case is ignored and the stored spelling
  // is normalised, but the match is on the whole text: "PARMBUILD" gives "ParmBuild", while a
  // trailing blank or the prefix "Parm" falls through to DynBuild, like the empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"ParmBuild", "ParmBuild"}, {"PARMBUILD", "ParmBuild"}, {"parmbuild", "ParmBuild"},
      {"DynBuild", "DynBuild"},   {"dynbuild", "DynBuild"},   {"", "DynBuild"},
      {"ParmBuild ", "DynBuild"}, {"Parm", "DynBuild"}};
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    form->SetBuildMode(mode);
    EXPECT_EQ(form->BuildMode.str(), expected);
    EXPECT_EQ(form->GetBuildMode().str(), expected);
  }
}

TEST_F(FormScan, SampleTextsGiveColumnsStatementKindsAndDisplayAndEmptyTheControls) {
  auto form = MakeFixtureForm(SampleDesign(), "ParmBuild");
  EXPECT_TRUE(form->createFinished);
  EXPECT_TRUE(boxes.boxes.empty());
  const auto parms = ParmList(*form);
  // Three edit columns plus the three statement lines of Query1. The size check is fatal because
  // the loop below indexes the expected rows by the same position.
  ASSERT_EQ(parms.size(), 6u);
  // The tail pointer must be the record that walking the list from its head reaches last;
  // appending depends on it.
  EXPECT_EQ(form->ParmLast, parms.back());

  struct Expected {
    std::string component, cls;
    int group;
    std::string column, type, flag, gen;
  };
  // The three columns in component order, then the query's three lines.
  std::vector<Expected> expected;
  // The column gets its table prefix here, and a missing key or generator is expected as an empty
  // field, not as a default.
  for (const SampleColumn& c : kSampleColumns)
    expected.push_back({c.control, "TEdit", 1, "TABLE1." + c.column, c.textType, c.key ? "P" : "",
                        c.generated ? "MaxPlusOne" : ""});
  // A statement line carries its kind in DataType and leaves group, column, flag and generator at
  // their empty values. All three records point at the same component.
  for (const char* kind : {"INSERT", "UPDATE", "DELETE"})
    expected.push_back({"Query1", "TQuery", 0, "", kind, "", ""});
  for (std::size_t i = 0; i < parms.size(); ++i) {
    SCOPED_TRACE(i);
    const TParmDescriptor& p = *parms[i];
    EXPECT_EQ(p.ComponentIndex, form->IndexOf(expected[i].component));
    EXPECT_EQ(p.ControlClass.str(), expected[i].cls);
    EXPECT_EQ(p.DataGroup, expected[i].group);
    EXPECT_EQ(p.ColumnName.str(), expected[i].column);
    EXPECT_EQ(p.DataType.str(), expected[i].type);
    EXPECT_EQ(p.KeyFlag.str(), expected[i].flag);
    EXPECT_EQ(p.KeyGen.str(), expected[i].gen);
  }

  ASSERT_NE(form->DisplayFirst, nullptr);
  // The list box has two items, one for the column and one for the group, yet they fill a single
  // record, so head and tail are the same.
  EXPECT_EQ(form->DisplayFirst, form->DisplayLast);
  EXPECT_EQ(form->DisplayFirst->DisplayColumn.str(), "TABLE1.DESCRIPTION");
  EXPECT_EQ(form->DisplayFirst->DataGroup, 1);
  EXPECT_EQ(form->DisplayFirst->ComponentIndex, form->IndexOf("ListBox1"));

  // Descriptor texts are design data, so the scan clears them from the controls once they are
  // recorded; otherwise the user would see them as field contents.
  for (const char* edit : {"Edit1", "Edit2", "Edit3"}) EXPECT_EQ(form->Get<TEdit>(edit).Text(), "") << edit;
  EXPECT_EQ(form->Get<TQuery>("Query1").SQL().Count(), 0);
  EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), 0);
  // The list query's first line is an ordinary statement: left alone.
  ASSERT_EQ(form->Get<TQuery>("FillListBox").SQL().Count(), 1);
  EXPECT_EQ(form->Get<TQuery>("FillListBox").SQL().Strings(0), "select * from Table1 order by Description");

  ExpectButtonRef(*form, form->AddUpdateButton, "AddUpdate", "&Update");
  ExpectButtonRef(*form, form->NewCancelButton, "NewCancel", "&New");
  ExpectButtonRef(*form, form->DeleteButton, "Delete", "&Delete");
  // The two modes keep separate stores: this one fills the descriptor lists and leaves the
  // registry empty.
  EXPECT_EQ(form->Registry->Count(), 0);
}

TEST_F(FormScan, RegistryScanRecordsButtonsEditsMemosAndQueriesAndChangesNoText) {
  // The memo goes in just before the list box, so the expected rows show both that memos are
  // registered and that the list box after it is passed over.
  const std::string design = Replace(SampleDesign(), "ListBox1: TListBox\n", "Memo1: TMemo\n  Lines = \"1 T.C S\"\nListBox1: TListBox\n");
  auto form = MakeFixtureForm(design, "DynBuild");
  EXPECT_TRUE(form->createFinished);
  EXPECT_TRUE(boxes.boxes.empty());
  const auto rows = RegistryRows(*form);
  // Rows stand in component order, not sorted, and the keys are upper-cased names.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"EDIT1", "TEdit"},       {"DELETE", "TButton"},    {"EDIT2", "TEdit"},
      {"EDIT3", "TEdit"},       {"NEWCANCEL", "TButton"}, {"ADDUPDATE", "TButton"},
      {"MEMO1", "TMemo"},       {"FILLLISTBOX", "TQuery"}, {"QUERY1", "TQuery"}};
  ASSERT_EQ(rows.size(), expected.size());
  // The same components in their design spelling, needed because the index lookup is given the
  // component's own name and not the upper-cased key. It must stay parallel to the expected list
  // above.
  const char* names[] = {"Edit1", "Delete", "Edit2", "Edit3", "NewCancel", "AddUpdate", "Memo1", "FillListBox", "Query1"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].key);
    EXPECT_EQ(rows[i].key, expected[i].first);
    EXPECT_EQ(rows[i].kind, expected[i].second);
    EXPECT_EQ(rows[i].index, form->IndexOf(names[i]));
  }
  // The key is stored as EDIT2, so a lower-case lookup that finds position 2, after EDIT1 and
  // DELETE, proves that the registry ignores case.
  EXPECT_EQ(form->Registry->IndexOf("edit2"), 2);

  ExpectButtonRef(*form, form->AddUpdateButton, "AddUpdate", "&Update");
  ExpectButtonRef(*form, form->NewCancelButton, "NewCancel", "&New");
  ExpectButtonRef(*form, form->DeleteButton, "Delete", "&Delete");
  // No descriptor is read in this mode, so the texts of the edit, memo, query and list box all
  // survive, as the counts below confirm.
  EXPECT_EQ(form->ParmFirst, nullptr);
  EXPECT_EQ(form->DisplayFirst, nullptr);
  EXPECT_EQ(form->Get<TEdit>("Edit1").Text(), SampleText(kSampleColumns[0]));
  EXPECT_EQ(form->Get<TMemo>("Memo1").Lines().Count(), 1);
  EXPECT_EQ(form->Get<TQuery>("Query1").SQL().Count(), 3);
  EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), 2);
}

TEST_F(FormScan, OnlyExactButtonNamesGetReferences) {
  // The name decides, with its case, and the caption does not: "addupdate" has the right caption
  // but the wrong case, "Other" has only a familiar caption, and NewCancel is taken although its
  // caption is unusual.
  const char* buttons = R"(addupdate: TButton
  Caption = "&Update"
Other: TButton
  Caption = "&New"
NewCancel: TButton
  Caption = "Canc&el"
)";
  // Button references are taken by the same rule in both modes.
  for (const char* mode : {"ParmBuild", "DynBuild"}) {
    SCOPED_TRACE(mode);
    auto form = MakeFixtureForm(Design(buttons), mode);
    EXPECT_EQ(form->AddUpdateButton, nullptr);
    EXPECT_EQ(form->DeleteButton, nullptr);
    ExpectButtonRef(*form, form->NewCancelButton, "NewCancel", "Canc&el");
  }
}

TEST_F(FormScan, MemosAndQueriesInControlTextMode) {
  // Each component probes one rule. Memo2 and Edit1 are empty and give no record. Query2 is taken
  // because its first line is a statement kind in any case, and then all its lines count. Query3
  // is left alone although its second line is INSERT, since only the first line is tested.
  const char* design = R"(Memo1: TMemo
  Lines = "1 T.M S", "second line"
Memo2: TMemo
Edit1: TEdit
Query2: TQuery
  SQL = "delete", "whatever", ""
Query3: TQuery
  SQL = "select 1", "INSERT"
Query4: TQuery
  SQL = "INSERT "
ListBox1: TListBox
  Items = "", "Display TABLE1.DESCRIPTION", "DataGroup 1"
)";
  auto form = MakeFixtureForm(Design(design), "ParmBuild");
  EXPECT_TRUE(form->createFinished);
  const auto parms = ParmList(*form);
  // One record for Memo1 and three for Query2, whose blank last line gets a record too.
  ASSERT_EQ(parms.size(), 4u);
  EXPECT_EQ(parms[0]->ColumnName.str(), "T.M");
  EXPECT_EQ(parms[0]->ControlClass.str(), "TMemo");
  EXPECT_EQ(parms[0]->ComponentIndex, form->IndexOf("Memo1"));
  const char* lines[] = {"delete", "whatever", ""};
  for (int i = 0; i < 3; ++i) {
    // Lines after the first are not checked against the statement kinds, and the text keeps its
    // case: "delete" is not turned into "DELETE".
    EXPECT_EQ(parms[1 + i]->DataType.str(), lines[i]);
    EXPECT_EQ(parms[1 + i]->ComponentIndex, form->IndexOf("Query2"));
  }
  EXPECT_EQ(form->Get<TMemo>("Memo1").Text(), "");
  EXPECT_EQ(form->Get<TQuery>("Query2").SQL().Count(), 0);
  EXPECT_EQ(form->Get<TQuery>("Query3").SQL().Count(), 2);
  // "INSERT " with a blank is no statement kind.
  EXPECT_EQ(form->Get<TQuery>("Query4").SQL().Count(), 1);
  // Only item 0 decides: an empty one leaves the list box alone.
  EXPECT_EQ(form->DisplayFirst, nullptr);
  EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), 3);
}

// One broken design together with the partial state that the scan must leave behind. Nothing is
// rolled back, so each count depends on where the failing component stands in the component order.
struct ScanFailure {
  const char* name;
  std::string design;
  const char* message;
  // What the scan reached before it stopped.
  std::size_t parmRecords;
  bool display;
  bool buttons[3];  // AddUpdate, NewCancel, Delete
  int query1Lines;
  int listItems;
  // The text left in Edit2: empty if its record was completed, the original text if the scan
  // failed on it.
  const char* edit2;
};

TEST_F(FormScan, AFailingComponentEndsTheScanThereAndTheFormStillOpens) {
  // In the first case Edit1 and the failing Edit2 make two records, and only Delete stands before
  // Edit2, so it is the only button found. In the second the list box was already read and emptied
  // when FillListBox failed, and Query1 comes later, so it keeps its three lines. In the third the
  // list box fails before any display record exists.
  const ScanFailure cases[] = {
      {"group token in the second edit",
       Replace(SampleDesign(), "\"1 TABLE1.CODE S\"", "\"one TABLE1.CODE S\""),
       "'one' is not a valid integer value", 2, false, {false, false, true}, 3, 2,
       "one TABLE1.CODE S"},
      {"query without lines",
       Replace(SampleDesign(), "  SQL = \"select * from Table1 order by Description\"\n", ""),
       "List index out of bounds", 3, true, {true, true, true}, 3, 0, ""},
      {"list box without items",
       Replace(SampleDesign(), "  Items = \"Display TABLE1.DESCRIPTION\", \"DataGroup 1\"\n", ""),
       "List index out of bounds", 3, false, {true, true, true}, 3, 0, ""},
  };
  for (const ScanFailure& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    std::unique_ptr<TFixtureForm> form;
    // The error must not escape from creating the form: it becomes one error box, and
    // createFinished stays false as the sign that the scan was cut short.
    ASSERT_NO_THROW(form = MakeFixtureForm(c.design, "ParmBuild"));
    EXPECT_FALSE(form->createFinished);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(boxes.boxes[0].type, mtError);
    EXPECT_EQ(boxes.boxes[0].buttons, TMsgDlgButtons{mbOK});

    EXPECT_EQ(ParmList(*form).size(), c.parmRecords);
    EXPECT_EQ(form->DisplayFirst != nullptr, c.display);
    EXPECT_EQ(form->AddUpdateButton != nullptr, c.buttons[0]);
    EXPECT_EQ(form->NewCancelButton != nullptr, c.buttons[1]);
    EXPECT_EQ(form->DeleteButton != nullptr, c.buttons[2]);
    EXPECT_EQ(form->Get<TQuery>("Query1").SQL().Count(), c.query1Lines);
    EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), c.listItems);
    // Edit1 comes before every failure point, so it has been recorded and cleared in all cases.
    EXPECT_EQ(form->Get<TEdit>("Edit1").Text(), "");
    EXPECT_EQ(form->Get<TEdit>("Edit2").Text(), c.edit2);
  }
  // The failed column record stays at the tail, unresolved.
  auto form = MakeFixtureForm(cases[0].design, "ParmBuild");
  // The record is appended before its group number is converted, and the component index and class
  // are filled in only afterwards, so code that walks the list can meet an index of -1.
  EXPECT_EQ(form->ParmLast->ComponentIndex, -1);
  EXPECT_EQ(form->ParmLast->ControlClass.str(), "");
  // Edit3 comes after the failing edit, so the scan never touched it.
  EXPECT_EQ(form->Get<TEdit>("Edit3").Text(), SampleText(kSampleColumns[2]));

  // The registry scan reads no SQL lines and no items: both are harmless there.
  boxes.boxes.clear();
  auto dyn = MakeFixtureForm(cases[1].design, "DynBuild");
  EXPECT_TRUE(dyn->createFinished);
  EXPECT_TRUE(boxes.boxes.empty());
}

struct GuardCase {
  const char* mode;
  // Counted from 1 over the guard calls of one form. It depends on the component order of the
  // sample design, so a component added there shifts these numbers.
  int failingCall;
  // More than a label: the checks below compare this text and search it for "Edit1" and "entry",
  // so rewording it changes what is expected.
  const char* missing;  // which record the failing guard skipped
};

TEST_F(FormScan, AFailingGuardSkipsOneRecordWithOneBox) {
  // Guard calls in component order. Control-text mode: Edit1, Delete,
  // Edit2, Edit3, NewCancel, AddUpdate, ListBox1, Query1 x3. Registry mode:
  // Edit1 entry, Delete reference then entry, Edit2, Edit3, NewCancel ...
  const GuardCase cases[] = {
      {"ParmBuild", 1, "Edit1 column"}, {"ParmBuild", 2, "Delete reference"},
      {"ParmBuild", 7, "display record"}, {"ParmBuild", 9, "UPDATE entry"},
      {"DynBuild", 2, "Delete reference"}, {"DynBuild", 3, "DELETE entry"},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.missing);
    boxes.boxes.clear();
    // A fresh counter for each case, so that the calls made by an earlier form do not count.
    auto calls = std::make_shared<int>(0);
    std::unique_ptr<TFixtureForm> form;
    {
      // The probe lives only while the form is created, so the checks below run without it.
      ScopedMemoryProbe probe(FailOnCall(c.failingCall, calls));
      form = MakeFixtureForm(SampleDesign(), c.mode);
    }
    // Unlike a conversion or index error, a failing guard gives a warning and the scan carries on
    // to the end.
    EXPECT_TRUE(form->createFinished);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Not enough memory");
    EXPECT_EQ(boxes.boxes[0].type, mtWarning);
    EXPECT_EQ(boxes.boxes[0].buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(boxes.boxes[0].helpContext, 0);

    const std::string missing = c.missing;
    const auto parms = ParmList(*form);
    EXPECT_EQ(form->DeleteButton == nullptr, missing == "Delete reference");
    // NewCancel comes after every failing call in the registry cases and after the first two in
    // the other mode, so finding it shows that the scan went past the skipped record.
    EXPECT_NE(form->NewCancelButton, nullptr);
    if (std::string(c.mode) == "ParmBuild") {
      // Five records when a column or a statement line was skipped, six when the loss was a button
      // reference or the display record, which are not in this list.
      EXPECT_EQ(parms.size(), missing.find("Edit1") == 0 || missing.find("entry") != std::string::npos ? 5u : 6u);
      EXPECT_EQ(form->DisplayFirst == nullptr, missing == "display record");
      // A skipped record does not keep its control's text.
      EXPECT_EQ(form->Get<TEdit>("Edit1").Text(), "");
      // A list box differs from an edit here: without its display record the two items stay.
      EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), missing == "display record" ? 2 : 0);
      if (missing == "Edit1 column") {
        // With Edit1 skipped, the second sample column moves to the head of the list.
        EXPECT_EQ(parms[0]->ColumnName.str(), "TABLE1." + kSampleColumns[1].column);
      }
      if (missing == "UPDATE entry") {
        // Positions 0 to 2 are the columns and 3 is INSERT, so with UPDATE skipped DELETE follows
        // at 4.
        EXPECT_EQ(parms[4]->DataType.str(), "DELETE");
      }
    } else {
      // Eight entries are three edits, three buttons and two queries. Losing the Delete reference
      // costs no entry, because a button's reference and its entry are guarded separately.
      EXPECT_EQ(form->Registry->Count(), missing == "DELETE entry" ? 7 : 8);
      EXPECT_EQ(form->Registry->IndexOf("DELETE") < 0, missing == "DELETE entry");
    }
  }
}

TEST_F(FormScan, GuardBoxesWithNoMemoryAndNoneWithFourBytes) {
  std::unique_ptr<TFixtureForm> form;
  {
    // Every guard call fails, so each of the 8 + 3 attempts gives its own box.
    ScopedMemoryProbe probe([] { return 0LL; });
    form = MakeFixtureForm(SampleDesign(), "DynBuild");
  }
  // Eight components to register, three of them buttons that also want a
  // reference.
  EXPECT_EQ(boxes.boxes.size(), 11u);
  EXPECT_EQ(form->Registry->Count(), 0);
  EXPECT_EQ(form->AddUpdateButton, nullptr);
  EXPECT_EQ(form->NewCancelButton, nullptr);
  EXPECT_EQ(form->DeleteButton, nullptr);

  // Four bytes are enough.
  boxes.boxes.clear();
  {
    ScopedMemoryProbe probe([] { return 4LL; });
    form = MakeFixtureForm(SampleDesign(), "DynBuild");
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(form->Registry->Count(), 8);
  EXPECT_NE(form->DeleteButton, nullptr);
}

TEST_F(FormScan, ASecondScanReplacesButtonsAndRegistryAndKeepsDescriptors) {
  auto dyn = MakeFixtureForm(SampleDesign(), "DynBuild");
  const TButtonRef* firstRef = dyn->NewCancelButton;
  ASSERT_NE(firstRef, nullptr);
  dyn->InitDynSQL(dyn.get());
  // Still 8 and not 16: the registry starts afresh with each scan.
  EXPECT_EQ(dyn->Registry->Count(), 8);
  ExpectButtonRef(*dyn, dyn->NewCancelButton, "NewCancel", "&New");

  auto parm = MakeFixtureForm(SampleDesign(), "ParmBuild");
  // Only Edit2 gets a new text. The other edits were emptied by the first scan and so add no
  // record to the second.
  parm->Get<TEdit>("Edit2").SetText("2 TABLE2.X S");
  // The first scan emptied the list box: a second one stops there with the
  // list's index error, after taking the new text and the buttons again.
  EXPECT_THROW(parm->InitDynSQL(parm.get()), EListError);
  const auto parms = ParmList(*parm);
  // The six records of the first scan plus the new one for Edit2, appended behind them.
  ASSERT_EQ(parms.size(), 7u);
  EXPECT_EQ(parms[0]->ColumnName.str(), "TABLE1." + kSampleColumns[0].column);
  EXPECT_EQ(parms[6]->ColumnName.str(), "TABLE2.X");
  ExpectButtonRef(*parm, parm->AddUpdateButton, "AddUpdate", "&Update");
}

TEST_F(FormScan, ControlTextOfEditsAndMemosOnly) {
  const std::string design = Replace(SampleDesign(), "ListBox1: TListBox\n", "Memo1: TMemo\n  Lines = \"first\", \"second\"\nListBox1: TListBox\n");
  // The empty mode keeps the design texts in the controls, so there is something to read.
  auto form = MakeFixtureForm(design, "");
  EXPECT_EQ(form->GetControlText(form->IndexOf("Edit2")).str(), SampleText(kSampleColumns[1]));
  // Memo lines are joined by a single line feed, with none after the last.
  EXPECT_EQ(form->GetControlText(form->IndexOf("Memo1")).str(), "first\nsecond");
  for (const char* name : {"Delete", "Query1", "ListBox1", "Label1"})
    EXPECT_EQ(form->GetControlText(form->IndexOf(name)).str(), "") << name;
  // The result holds at most 255 characters; a longer memo is cut without an error.
  form->Get<TMemo>("Memo1").SetText(std::string(300, 'm'));
  EXPECT_EQ(form->GetControlText(form->IndexOf("Memo1")).str(), std::string(255, 'm'));
  // Valid indexes run from 0 to ComponentCount() - 1, so both neighbours of that range must raise
  // the list error and not give an empty text.
  EXPECT_THROW(form->GetControlText(-1), EListError);
  EXPECT_THROW(form->GetControlText(static_cast<std::int16_t>(form->ComponentCount())), EListError);
}

}  // namespace
