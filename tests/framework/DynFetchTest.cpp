// Callback registration and the descriptor fetch.
#include <gtest/gtest.h>

#include "tests/framework/Fixture.h"

namespace {

using namespace fixture;

// Callbacks live in the global gCallbacks and reach the form through gForm, so a test works with
// one set at a time. The base class clears both around each test and records message boxes in
// boxes.
class DynFetch : public FrameworkTest {
 protected:
  // InstallCallbacks fills the slots before the form is created, because FormCreate registers
  // them. There are eight slots; a ninth callback makes Slot throw. The boxes are filled
  // afterwards, ready for a later fetch.
  std::unique_ptr<TFixtureForm> DynForm(std::vector<Callback> callbacks) {
    auto form = MakeFixtureForm(SampleDesign(), "DynBuild", InstallCallbacks(std::move(callbacks)));
    Fill(*form, "7", "A1", "Kid's kite");
    return form;
  }
};

TEST_F(DynFetch, WithoutCallbacksTheListIsEmpty) {
  auto form = DynForm({});
  form->FetchDynDescriptors("Insert");
  EXPECT_EQ(form->GetDynFirst(), nullptr);
  EXPECT_EQ(form->GetDynLast(), nullptr);
}

TEST_F(DynFetch, SampleCallbacksGiveSixResolvedRecordsInRegistrationOrder) {
  std::vector<std::string> commands;
  auto callbacks = SampleCallbacks();
  // Wraps each callback to note the command it receives; inner holds a copy of the original, since
  // cb itself is being replaced.
  for (Callback& cb : callbacks)
    cb = [inner = cb, &commands](TDynDescriptor& d, const String255& cmd) {
      commands.push_back(cmd.str());
      inner(d, cmd);
    };
  auto form = DynForm(std::move(callbacks));
  form->FetchDynDescriptors("Update");
  // Exactly six entries also show that creating the form and registering the callbacks ran none of
  // them.
  EXPECT_EQ(commands, std::vector<std::string>(6, "Update"));
  const auto list = DynList(*form);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(form->GetDynLast(), list.back());
  const char* options[] = {"Update", "Insert", "Delete"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i]->Option.str(), options[i]);
    EXPECT_EQ(list[i]->ControlClass.str(), "TQuery");
    EXPECT_EQ(list[i]->ComponentIndex, form->IndexOf("Query1"));
    // A query has no control text to copy, so its Value stays empty.
    EXPECT_EQ(list[i]->Value.str(), "");
  }
  const char* values[] = {"7", "A1", "Kid's kite"};
  for (int i = 0; i < 3; ++i) {
    const Column c = SampleCallbackColumn(kSampleColumns[i]);
    // The three query records come first, so column i is at 3 + i: CODE, with i = 1, is list[4].
    const TDynDescriptor& d = *list[3 + i];
    SCOPED_TRACE(c.ColumnName);
    EXPECT_EQ(d.TableName.str(), c.TableName);
    EXPECT_EQ(d.ControlClass.str(), "TEdit");
    EXPECT_EQ(d.ComponentIndex, form->IndexOf(c.ControlName));
    EXPECT_EQ(d.Value.str(), values[i]);
    EXPECT_EQ(d.DataType.str(), c.DataType);
    EXPECT_EQ(d.KeyFlag.str(), c.KeyFlag);
    EXPECT_EQ(d.Option.str(), c.Option);
    EXPECT_EQ(d.Reserved1, 0);
    EXPECT_EQ(d.Reserved2, 0);
  }
}

TEST_F(DynFetch, FetchRules) {
  auto form = DynForm({
      // Discarded whatever else it says.
      [](TDynDescriptor& d, const String255&) {
        d.Option = "deleteme";
        d.ControlName = "Edit1";
      },
      // Name in small letters, class and index written by the callback,
      // type and flag in small letters.
      [](TDynDescriptor& d, const String255&) {
        d.ControlName = "edit2";
        d.ControlClass = "Bogus";
        d.ComponentIndex = 42;
        d.DataType = "n";
        d.KeyFlag = "p";
      },
      // A value of its own wins over the control's text.
      [](TDynDescriptor& d, const String255&) {
        d.ControlName = "Edit3";
        d.Value = "own";
      },
      // An unknown name: what the callback wrote stays.
      [](TDynDescriptor& d, const String255&) {
        d.ControlName = "Edit9";
        d.ControlClass = "TEdit";
        d.ComponentIndex = 5;
        d.DataType = "text";
      },
      // A button is registered but has no text; a list box is not registered.
      [](TDynDescriptor& d, const String255&) { d.ControlName = "Delete"; },
      [](TDynDescriptor& d, const String255&) { d.ControlName = "ListBox1"; },
  });
  form->FetchDynDescriptors("Insert");
  const auto list = DynList(*form);
  // Six callbacks less the discarded one, so list[i] belongs to callback i + 1 from here on.
  ASSERT_EQ(list.size(), 5u);

  // The lookup ignores case, but the name stays as the callback wrote it. Class and index are
  // replaced by those of the control found.
  EXPECT_EQ(list[0]->ControlName.str(), "edit2");
  EXPECT_EQ(list[0]->ComponentIndex, form->IndexOf("Edit2"));
  EXPECT_EQ(list[0]->ControlClass.str(), "TEdit");
  EXPECT_EQ(list[0]->DataType.str(), "N");
  EXPECT_EQ(list[0]->KeyFlag.str(), "P");
  EXPECT_EQ(list[0]->Value.str(), "A1");

  EXPECT_EQ(list[1]->Value.str(), "own");

  EXPECT_EQ(list[2]->ComponentIndex, 5);
  EXPECT_EQ(list[2]->ControlClass.str(), "TEdit");
  EXPECT_EQ(list[2]->Value.str(), "");
  // "text" is cut to its first letter and put in capitals, even though the control name was not
  // found.
  EXPECT_EQ(list[2]->DataType.str(), "T");

  EXPECT_EQ(list[3]->ControlClass.str(), "TButton");
  EXPECT_EQ(list[3]->ComponentIndex, form->IndexOf("Delete"));
  EXPECT_EQ(list[3]->Value.str(), "");

  // The callback wrote no index and the name was not resolved, so the record keeps -1 and an empty
  // class.
  EXPECT_EQ(list[4]->ComponentIndex, -1);
  EXPECT_EQ(list[4]->ControlClass.str(), "");
  EXPECT_TRUE(boxes.boxes.empty());

  // A form that never filled its registry resolves nothing, silently.
  auto parm = MakeFixtureForm(SampleDesign(), "ParmBuild");
  // MakeFixtureForm leaves gCallbacks alone, so Slot(1) is still the "edit2" callback above, and
  // its 42 and "Bogus" survive here.
  parm->AddDescriptorProc(Slot(1), "");
  parm->FetchDynDescriptors("Insert");
  ASSERT_NE(parm->GetDynFirst(), nullptr);
  EXPECT_EQ(parm->GetDynFirst()->ComponentIndex, 42);
  EXPECT_EQ(parm->GetDynFirst()->ControlClass.str(), "Bogus");
}

TEST_F(DynFetch, TwoFetchesInARowGiveEqualLists) {
  auto form = DynForm(SampleCallbacks());
  // Copies the fields into strings, so the comparison does not need the records of the first fetch
  // to outlive the second.
  auto snapshot = [&] {
    std::vector<std::string> rows;
    for (const TDynDescriptor* d : DynList(*form))
      rows.push_back(d->ColumnName.str() + "|" + d->Option.str() + "|" + d->Value.str() + "|" +
                     std::to_string(d->ComponentIndex) + "|" + d->ControlClass.str());
    return rows;
  };
  form->FetchDynDescriptors("Insert");
  const auto first = snapshot();
  form->FetchDynDescriptors("Insert");
  EXPECT_EQ(snapshot(), first);
  // Six and not twelve: a fetch replaces the former list and does not add to it.
  EXPECT_EQ(first.size(), 6u);
  // Each fetch reads the controls as they are at that moment.
  form->Get<TEdit>("Edit2").SetText("B2");
  form->FetchDynDescriptors("Insert");
  EXPECT_EQ(DynList(*form)[4]->Value.str(), "B2");
}

TEST_F(DynFetch, RegistrationAppendsAndDestroyEmpties) {
  auto form = DynForm({Describe({"T", "A", "", "Edit1", "", "", ""}),
                       Describe({"T", "B", "", "Edit2", "", "", ""})});
  // Runs a new fetch at each call, so the string shows the callbacks registered at that moment, in
  // order.
  auto columns = [&] {
    form->FetchDynDescriptors("Insert");
    std::string out;
    for (const TDynDescriptor* d : DynList(*form)) out += d->ColumnName.str();
    return out;
  };
  EXPECT_EQ(columns(), "AB");
  // A command other than "destroy" makes no difference; the procedure is appended, here a second
  // time.
  form->AddDescriptorProc(Slot(0), "anything");
  EXPECT_EQ(columns(), "ABA");
  // Neither a procedure nor a command: the list stays as it was.
  form->AddDescriptorProc(nullptr, "");
  EXPECT_EQ(columns(), "ABA");
  // The list is emptied first and the given procedure added after, which leaves B alone as both
  // first and last entry.
  form->AddDescriptorProc(Slot(1), "DESTROY");
  EXPECT_EQ(columns(), "B");
  EXPECT_EQ(form->ProcFirst, form->ProcLast);
  form->AddDescriptorProc(nullptr, "destroy");
  EXPECT_EQ(form->ProcFirst, nullptr);
  EXPECT_EQ(form->ProcLast, nullptr);
  EXPECT_EQ(columns(), "");
  EXPECT_EQ(form->GetDynFirst(), nullptr);
}

TEST_F(DynFetch, AFailingGuardSkipsOneCallbackWithOneBox) {
  int called = 0;
  auto counting = [&called](const char* column) {
    return [&called, column](TDynDescriptor& d, const String255&) {
      ++called;
      d.ColumnName = column;
    };
  };
  // Built before the probe is set, so calls made while the form is created do not shift the count.
  auto form = DynForm({counting("A"), counting("B"), counting("C")});
  auto calls = std::make_shared<int>(0);
  {
    // The guard asks once for each callback, so the second call falls on B and reports 3 bytes.
    // The inner scope removes the probe right after the fetch.
    ScopedMemoryProbe probe(FailOnCall(2, calls));
    form->FetchDynDescriptors("Insert");
  }
  // B was not run at all, as opposed to being run and then discarded.
  EXPECT_EQ(called, 2);
  const auto list = DynList(*form);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->ColumnName.str(), "A");
  EXPECT_EQ(list[1]->ColumnName.str(), "C");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Not enough memory");
  EXPECT_EQ(boxes.boxes[0].type, mtWarning);
}

TEST_F(DynFetch, MisbehavingCallbacksDoNotCorruptTheList) {
  auto form = DynForm({
      Describe({"T", "A", "", "Edit1", "", "", ""}),
      // Changes the variable it was given: the framework keeps its record.
      [](TDynDescriptor& d, const String255&) { d.ColumnName = "B"; },
      // Empties the callback list while the fetch walks it.
      [](TDynDescriptor& d, const String255&) {
        d.ColumnName = "C";
        // gForm is this test's form, set by MakeFixtureForm. The fetch must not depend on the
        // freed entry after its callback returns.
        gForm->AddDescriptorProc(nullptr, "Destroy");
      },
  });
  // Replaces the second entry's procedure directly, because SlotProc hands a lambda only the
  // record and not the pointer that has to be set to null.
  form->ProcFirst->Next->Proc = [](TDynDescriptor*& d, String255) {
    d->ColumnName = "B";
    d = nullptr;
  };
  form->FetchDynDescriptors("Insert");
  const auto list = DynList(*form);
  // The record survives the nulled pointer, and the one from the callback that emptied the list is
  // kept too.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]->ColumnName.str(), "B");
  EXPECT_EQ(form->ProcFirst, nullptr);

  // A callback that raises: the records before it stay, nothing leaks.
  gCallbacks = {Describe({"T", "A", "", "Edit1", "", "", ""}),
                [](TDynDescriptor&, const String255&) { throw Exception("callback failed"); }};
  // The list was emptied during the fetch above, so these two are its only entries, and the slots
  // now run the new callbacks.
  form->AddDescriptorProc(Slot(0), "");
  form->AddDescriptorProc(Slot(1), "");
  EXPECT_THROW(form->FetchDynDescriptors("Insert"), Exception);
  // The three records of the earlier fetch are gone, and the callback that threw left none of its
  // own.
  ASSERT_EQ(DynList(*form).size(), 1u);
  EXPECT_EQ(form->GetDynLast()->ColumnName.str(), "A");
}

}  // namespace
