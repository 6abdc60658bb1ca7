// Clearing the data controls and the New/Cancel toggle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/Fixture.h"

namespace {

using namespace fixture;

// The sample form with a memo column and an edit that carries no
// descriptor.
std::string ClearDesign() {
  return Replace(SampleDesign(), "ListBox1: TListBox\n",
                 "Memo1: TMemo\n  Lines = \"1 TABLE1.NOTES S\"\nEdit4: TEdit\nListBox1: TListBox\n");
}

// The sample callbacks, with CODE's option set to `option`.
std::vector<Callback> WithCodeOption(const std::string& option) {
  auto callbacks = SampleCallbacks();
  Column code = SampleCallbackColumn(kSampleColumns[1]);
  code.Option = option;
  callbacks[4] = Describe(code);
  return callbacks;
}

class ClearToggle : public FrameworkTest {
 protected:
  static void FillAll(TFixtureForm& form) {
    Fill(form, "7", "A1", "Kid's kite");
    form.Get<TEdit>("Edit4").SetText("keep");
    form.Get<TMemo>("Memo1").SetText("line one\nline two");
    form.Get<TQuery>("Query1").SQL().Clear();
    form.Get<TQuery>("Query1").SQL().Add("select 1");
  }
  static std::string Texts(TFixtureForm& form) {
    return form.Get<TEdit>("Edit1").Text() + "|" + form.Get<TEdit>("Edit2").Text() + "|" +
           form.Get<TEdit>("Edit3").Text() + "|" + form.Get<TEdit>("Edit4").Text() + "|" +
           form.Get<TMemo>("Memo1").Text() + "|" +
           std::to_string(form.Get<TQuery>("Query1").SQL().Count());
  }
  static std::string Buttons(TFixtureForm& form) {
    return form.Get<TButton>("NewCancel").Caption() + "|" + form.Get<TButton>("AddUpdate").Caption() +
           "|" + (form.Get<TButton>("Delete").Enabled() ? "enabled" : "disabled");
  }
  std::unique_ptr<TFixtureForm> DynForm(std::vector<Callback> callbacks) {
    auto form = MakeFixtureForm(ClearDesign(), "DynBuild", InstallCallbacks(std::move(callbacks)));
    FillAll(*form);
    return form;
  }
};

TEST_F(ClearToggle, ControlTextModeClearsEveryDescribedControl) {
  auto form = MakeFixtureForm(ClearDesign(), "ParmBuild");
  ASSERT_TRUE(form->createFinished);
  FillAll(*form);
  form->ClearControls("clear");
  EXPECT_EQ(Texts(*form), "7|A1|Kid's kite|keep|line one\nline two|1");
  form->ClearControls("Clear");
  EXPECT_EQ(Texts(*form), "|||keep||0");
}

TEST_F(ClearToggle, CallbackModeHonoursNoClearAndUsesTheLastFetch) {
  auto callbacks = WithCodeOption("noclear");
  callbacks.push_back(Describe({"Table1", "NOTES", "NoClear", "Unknown", "T", "", ""}));
  auto form = DynForm(std::move(callbacks));
  // Before the first fetch there is nothing to clear.
  form->ClearControls("Clear");
  EXPECT_EQ(Texts(*form), "7|A1|Kid's kite|keep|line one\nline two|1");

  form->FetchDynDescriptors("Insert");
  form->ClearControls("clear");
  EXPECT_EQ(Texts(*form), "7|A1|Kid's kite|keep|line one\nline two|1");
  // The MaxPlusOne key is emptied like any other; the unresolved NoClear
  // record is passed over before its component is fetched.
  form->ClearControls("Clear");
  EXPECT_EQ(Texts(*form), "|A1||keep|line one\nline two|0");
  // Another command word passes no record over, so the unresolved one fails.
  EXPECT_THROW(form->ClearControls("Wipe"), EListError);
}

TEST_F(ClearToggle, NothingIsClearedWithoutModeOrForOtherControls) {
  auto form = MakeFixtureForm(ClearDesign(), "");
  FillAll(*form);
  form->ClearControls("Clear");
  EXPECT_EQ(Texts(*form), "7|A1|Kid's kite|keep|line one\nline two|1");
  for (const char* name : {"ListBox1", "Label1", "Delete", "FillListBox"}) {
    SCOPED_TRACE(name);
    form->ClearControl("Clear", form->IndexOf(name));
  }
  EXPECT_EQ(form->Get<TListBox>("ListBox1").Items().Count(), 2);
  EXPECT_EQ(form->Get<TLabel>("Label1").Caption(), "Primary Key:");
  EXPECT_EQ(form->Get<TButton>("Delete").Caption(), "&Delete");
  EXPECT_EQ(form->Get<TQuery>("FillListBox").SQL().Count(), 0);  // a query's SQL is cleared
  form->ClearControl("CLEAR", form->IndexOf("Edit2"));
  EXPECT_EQ(form->Get<TEdit>("Edit2").Text(), "A1");
  EXPECT_THROW(form->ClearControl("Clear", -1), EListError);
}

TEST_F(ClearToggle, AnUnresolvedRecordEndsClearingThere) {
  auto form = DynForm({Describe({"T", "A", "", "Edit1", "", "", ""}),
                       Describe({"T", "B", "", "Nowhere", "", "", ""}),
                       Describe({"T", "C", "", "Edit3", "", "", ""})});
  form->FetchDynDescriptors("Insert");
  EXPECT_THROW(form->ClearControls("Clear"), EListError);
  EXPECT_EQ(form->Get<TEdit>("Edit1").Text(), "");
  EXPECT_EQ(form->Get<TEdit>("Edit3").Text(), "Kid's kite");
}

TEST_F(ClearToggle, ToggleSwitchesBothWaysAndClears) {
  auto form = MakeFixtureForm(ClearDesign(), "ParmBuild");
  FillAll(*form);
  EXPECT_EQ(Buttons(*form), "&New|&Update|enabled");
  EXPECT_FALSE(form->InNewRowMode());
  form->ToggleNewCancel(form.get());
  EXPECT_EQ(Buttons(*form), "Canc&el|&Add|disabled");
  EXPECT_TRUE(form->InNewRowMode());
  EXPECT_EQ(Texts(*form), "|||keep||0");
  FillAll(*form);
  form->ToggleNewCancel(form.get());
  EXPECT_EQ(Buttons(*form), "&New|&Update|enabled");
  EXPECT_FALSE(form->InNewRowMode());
  EXPECT_EQ(Texts(*form), "|||keep||0");
  // The stored captions are not what decides.
  EXPECT_EQ(form->NewCancelButton->Caption.str(), "&New");

  // Any caption but "&New" is new-row mode and leads back to edit mode,
  // whatever the other buttons say.
  for (const char* caption : {"New", "&new", "Canc&el", ""}) {
    SCOPED_TRACE(caption);
    form->Get<TButton>("NewCancel").SetCaption(caption);
    form->Get<TButton>("AddUpdate").SetCaption("&Update");
    form->Get<TButton>("Delete").SetEnabled(true);
    EXPECT_TRUE(form->InNewRowMode());
    form->Get<TButton>("AddUpdate").SetCaption("&Add");
    form->Get<TButton>("Delete").SetEnabled(false);
    form->ToggleNewCancel(form.get());
    EXPECT_EQ(Buttons(*form), "&New|&Update|enabled");
    EXPECT_FALSE(form->InNewRowMode());
  }
}

TEST_F(ClearToggle, CallbackModeRefreshesWithCalledByClear) {
  std::vector<std::string> seen;
  auto callbacks = WithCodeOption("NoClear");
  for (Callback& cb : callbacks)
    cb = [inner = cb, &seen](TDynDescriptor& d, const String255& cmd) {
      seen.push_back(gForm->CallReason.str() + "/" + cmd.str());
      inner(d, cmd);
    };
  auto form = DynForm(std::move(callbacks));
  form->ToggleNewCancel(form.get());
  EXPECT_EQ(seen, std::vector<std::string>(6, "CalledByClear/Insert"));
  EXPECT_EQ(form->CallReason.str(), "");
  EXPECT_EQ(Buttons(*form), "Canc&el|&Add|disabled");
  EXPECT_EQ(Texts(*form), "|A1||keep|line one\nline two|0");
  EXPECT_EQ(DynList(*form).size(), 6u);
}

TEST_F(ClearToggle, FailuresInTheToggleLeaveCallReasonEmpty) {
  // Clearing fails at an unresolved record, after the captions changed.
  auto form = DynForm({Describe({"T", "B", "", "Nowhere", "", "", ""})});
  EXPECT_THROW(form->ToggleNewCancel(form.get()), EListError);
  EXPECT_EQ(Buttons(*form), "Canc&el|&Add|disabled");
  EXPECT_EQ(form->CallReason.str(), "");

  // A callback that raises during the refresh.
  gCallbacks[0] = [](TDynDescriptor&, const String255&) { throw Exception("no"); };
  EXPECT_THROW(form->ToggleNewCancel(form.get()), Exception);
  EXPECT_EQ(form->CallReason.str(), "");
  EXPECT_EQ(Buttons(*form), "&New|&Update|enabled");
}

TEST_F(ClearToggle, TheButtonsThatExistStillSwitch) {
  struct Case {
    std::vector<const char*> renamed;  // buttons given another name
    const char* afterNew;              // New/Cancel|Add/Update|Delete after one toggle
    const char* afterCancel;           // and after a second one
  } cases[] = {
      // The buttons that exist switch; without New/Cancel the Add/Update
      // caption tells the mode, without that too the Delete button's state.
      {{"NewCancel"}, "&New|&Add|disabled", "&New|&Update|enabled"},
      {{"AddUpdate"}, "Canc&el|&Update|disabled", "&New|&Update|enabled"},
      {{"Delete"}, "Canc&el|&Add|enabled", "&New|&Update|enabled"},
      {{"NewCancel", "AddUpdate"}, "&New|&Update|disabled", "&New|&Update|enabled"},
      // No button at all: nothing switches, and nothing breaks.
      {{"NewCancel", "AddUpdate", "Delete"}, "&New|&Update|enabled", "&New|&Update|enabled"},
  };
  for (const Case& c : cases) {
    std::string design = ClearDesign();
    std::string trace;
    for (const char* r : c.renamed) {
      design = Replace(design, std::string(r) + ": TButton", std::string(r) + "X: TButton");
      trace += std::string(r) + " ";
    }
    SCOPED_TRACE(trace);
    auto isRenamed = [&](const std::string& name) {
      for (const char* r : c.renamed)
        if (name == r) return true;
      return false;
    };
    for (const char* mode : {"ParmBuild", "DynBuild"}) {
      SCOPED_TRACE(mode);
      auto form = MakeFixtureForm(design, mode, InstallCallbacks(SampleCallbacks()));
      auto button = [&](const std::string& name) -> TButton& {
        return form->Get<TButton>(isRenamed(name) ? name + "X" : name);
      };
      auto state = [&] {
        return button("NewCancel").Caption() + "|" + button("AddUpdate").Caption() + "|" +
               (button("Delete").Enabled() ? "enabled" : "disabled");
      };
      FillAll(*form);
      form->ToggleNewCancel(form.get());
      EXPECT_EQ(state(), c.afterNew);
      // The mode follows the buttons there are; with none, edit mode.
      EXPECT_EQ(form->InNewRowMode(), c.renamed.size() < 3);
      // The controls are emptied whatever buttons there are.
      EXPECT_EQ(form->Get<TEdit>("Edit2").Text(), "");
      form->ToggleNewCancel(form.get());
      EXPECT_EQ(state(), c.afterCancel);
      EXPECT_FALSE(form->InNewRowMode());
    }
  }
}

}  // namespace
