// Forms: designs, two-phase creation, the application's exception
// handling and loop, window messages, the cursor and message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

namespace {

// Line positions and numbers in this text are part of the tests: one test checks on which lines
// the form, Edit1 and Save start, another repeats the width 652 and the height 354. Adding or
// removing a line shifts the expected design lines.
const char* const kEditorDesign = R"(# an editor form
Editor: TEditorForm
  Caption = "Records"
  Bounds = 12, 158, 652, 354
  Font.Name = "System"
  Font.Height = -16
  OnCreate = FormCreate
Edit1: TEdit
  Bounds = 207, 50, 121, 24
  Text = "1 TABLE1.SEQNUM I P MaxPlusOne"
  TabStop = false
  Ctl3D = false
ListBox1: TListBox
  Bounds = 15, 20, 162, 229
  ItemHeight = 20
  Sorted = false
  Items = "Display TABLE1.DESCRIPTION",
          "DataGroup 1"
  OnClick = ListBox1Click
Memo1: TMemo
  Lines = "INSERT", "UPDATE"
  Visible = false
Label1: TLabel
  Caption = "Code"
Save: TButton
  Bounds = 511, 260, 89, 33
  Caption = "&Save"
  Enabled = false
  TabOrder = 0
  OnClick = SaveClick
)";

// The form most tests load. Its handlers record what they saw, and the tests read the record
// afterwards. The switches that FormCreate reads are static because CreateForm constructs the
// object and runs OnCreate in one call, so a test has no instance to configure in between;
// failSave can be an instance member because clicks come later.
class TEditorForm : public TForm {
 public:
  // Tests that hand their design to InitializeFormFromText pass an empty resource name, since
  // nothing is looked up then.
  explicit TEditorForm(TComponent* owner, std::string resource = "Editor.form")
      : TForm(owner, std::move(resource)) {
    // These names are what a design's event properties refer to. A design that names a handler not
    // registered here fails to load with EDesignError.
    RegisterHandler("FormCreate", &TEditorForm::FormCreate);
    RegisterHandler("ListBox1Click", &TEditorForm::ListBox1Click);
    RegisterHandler("SaveClick", &TEditorForm::SaveClick);
    // The pointers stay null until a design is loaded. A design must then hold a component of each
    // bound name and of the field's class, or loading fails; this is why even the short designs
    // meant to load below include Edit1, ListBox1 and Save.
    BindComponent(Edit1, "Edit1");
    BindComponent(ListBox1, "ListBox1");
    BindComponent(Save, "Save");
  }
  std::string ClassName() const override { return "TEditorForm"; }

  // Takes a snapshot of what is already in place when OnCreate runs. The throw comes last, so the
  // snapshot is complete even when creation is made to fail.
  void FormCreate(TObject* sender) {
    createSender = sender;
    fieldsBoundAtCreate = Edit1 && ListBox1 && Save;
    // Holds the address of the pointer the test gives to CreateForm. If that pointer already
    // equals this, it was assigned before OnCreate ran. With no address set the check is skipped
    // and the flag stays false.
    if (variable) variableSetAtCreate = *variable == this;
    mainFormAtCreate = Application->MainForm();
    if (failCreate) throw std::runtime_error("creation failed");
  }
  void ListBox1Click(TObject*) { ++listClicks; }
  // Counts one step before the possible throw and one after it, so a full run adds 2 and a failing
  // run adds 1. A failed click followed by a good one therefore gives 1 + 2 = 3.
  void SaveClick(TObject*) {
    ++saveSteps;
    if (failSave) throw EDatabaseError("Table1 is locked");
    ++saveSteps;
  }

  TEdit* Edit1 = nullptr;
  TListBox* ListBox1 = nullptr;
  TButton* Save = nullptr;

  static inline TEditorForm** variable = nullptr;
  static inline bool failCreate = false;
  TObject* createSender = nullptr;
  bool fieldsBoundAtCreate = false;
  bool variableSetAtCreate = false;
  TForm* mainFormAtCreate = nullptr;
  bool failSave = false;
  int listClicks = 0;
  int saveSteps = 0;
};

// A component that notes the order of the loaded step.
std::vector<std::string>* loadedOrder = nullptr;
class TProbe : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TProbe"; }
  // Notes the name before it may throw, so a failing probe is still recorded. The list belongs to
  // the running test, which has to set loadedOrder back to null before its vector goes out of
  // scope.
  void Loaded() override {
    if (loadedOrder) loadedOrder->push_back(Name());
    if (failLoaded) throw EDatabaseError("cannot connect");
  }
  // Static because the design reader creates the probes. The fixture does not reset it, so a test
  // that turns it on must turn it off itself.
  static inline bool failLoaded = false;
  TComponent* partner = nullptr;
};

// Makes TProbe known to the design reader, with Partner as its one property of its own. The static
// flag lets SetUp call this for every test while the class is registered once per process.
void RegisterProbe() {
  static bool done = false;
  if (done) return;
  done = true;
  TDesignClass probe;
  probe.create = [](TComponent* owner) { return new TProbe(owner); };
  // The cast to TProbe holds because this setter is registered for that class alone. The partner
  // may stand further down in the design and not exist yet, so the pointer is not set from the
  // value here; ResolveComponent gets a callback that stores the target once it is found.
  probe.properties["Partner"] = [](TComponent& c, const TDesignValue& v, TDesignContext& ctx) {
    auto* p = static_cast<TProbe*>(&c);
    ctx.ResolveComponent(v, [p](TComponent* target) { p->partner = target; });
  };
  RegisterDesignClass("TProbe", probe);
}

// Gives every test the editor design and the probe class, and clears what the shared Application
// and the static switches would otherwise carry into the next test.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDesignResource("Editor.form", kEditorDesign);
    RegisterProbe();
  }
  void TearDown() override {
    // Forms made by CreateForm belong to the application; destroy them so
    // the next test starts without a main form.
    while (Application->ComponentCount() > 0) delete Application->Components(0);
    // Both outlive the test: variable would keep the address of a local pointer that is gone, and
    // failCreate would make later forms throw in OnCreate.
    TEditorForm::variable = nullptr;
    TEditorForm::failCreate = false;
  }
  // Records message boxes and answers them at once, so a test that provokes an error does not wait
  // for a user. As a fixture member it is still in place while TearDown destroys the forms.
  Testing::DialogRecorder boxes;
};

TEST_F(FormsTest, DesignGivesComponentsInDesignOrderWithPropertiesAndFields) {
  TEditorForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(boxes.boxes.empty());

  std::vector<std::string> names, classes;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    names.push_back(form->Components(i)->Name());
    classes.push_back(form->Components(i)->ClassName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Edit1", "ListBox1", "Memo1", "Label1", "Save"}));
  EXPECT_EQ(classes, (std::vector<std::string>{"TEdit", "TListBox", "TMemo", "TLabel", "TButton"}));
  EXPECT_EQ(form->Name(), "Editor");
  EXPECT_EQ(form->Caption(), "Records");
  EXPECT_EQ(form->Width(), 652);
  EXPECT_EQ(form->FontName(), "System");
  EXPECT_EQ(form->FontHeight(), -16);

  EXPECT_EQ(form->Edit1, form->Components(0));
  // The lookup ignores case: "save" finds the component named Save.
  EXPECT_EQ(form->Save, form->FindComponent("save"));
  EXPECT_EQ(form->Edit1->Text(), "1 TABLE1.SEQNUM I P MaxPlusOne");
  EXPECT_FALSE(form->Edit1->TabStop());
  EXPECT_FALSE(form->Edit1->Ctl3D());
  EXPECT_EQ(form->Edit1->Parent(), form);
  EXPECT_EQ(form->ListBox1->Items().Count(), 2);
  EXPECT_EQ(form->ListBox1->Items().Strings(1), "DataGroup 1");
  EXPECT_EQ(form->ListBox1->ItemHeight(), 20);
  EXPECT_EQ(form->ListBox1->Top(), 20);
  // Memo1 and Label1 have no bound field, so they are reached by their place in the design,
  // counted from 0: Edit1, ListBox1, then Memo1 at 2 and Label1 at 3.
  auto* memo = static_cast<TMemo*>(form->Components(2));
  // The lines are joined by a newline, with none after the last.
  EXPECT_EQ(memo->Text(), "INSERT\nUPDATE");
  EXPECT_FALSE(memo->Visible());
  EXPECT_EQ(static_cast<TLabel*>(form->Components(3))->Caption(), "Code");
  EXPECT_EQ(form->Save->Caption(), "&Save");
  EXPECT_FALSE(form->Save->Enabled());
  EXPECT_EQ(form->Save->TabOrder(), 0);

  // Handlers are bound by name.
  form->Save->SetEnabled(true);
  // Click on the component works before the form is shown, whereas ClickItem below goes through
  // the list on the screen and therefore follows Show.
  form->Save->Click();
  EXPECT_EQ(form->saveSteps, 2);
  form->Show();
  Testing::ClickItem(*form->ListBox1, 0);
  EXPECT_EQ(form->listClicks, 1);
}

TEST_F(FormsTest, CreateFormSetsTheVariableBeforeOnCreateAndFirstFormIsMain) {
  TEditorForm* first = nullptr;
  // Must be set before CreateForm, because FormCreate reads it during that call.
  TEditorForm::variable = &first;
  Application->CreateForm(first);
  EXPECT_TRUE(first->variableSetAtCreate);
  EXPECT_TRUE(first->fieldsBoundAtCreate);
  EXPECT_EQ(first->createSender, first);
  // The first form already counts as the main form while its own OnCreate runs, not just after
  // CreateForm has returned.
  EXPECT_EQ(first->mainFormAtCreate, first);
  EXPECT_EQ(Application->MainForm(), first);
  EXPECT_EQ(first->Owner(), Application);

  TEditorForm* second = nullptr;
  TEditorForm::variable = &second;
  Application->CreateForm(second);
  EXPECT_TRUE(second->variableSetAtCreate);
  EXPECT_EQ(Application->MainForm(), first);

  // The second form still exists here, yet it does not take over: MainForm becomes null.
  delete first;
  EXPECT_EQ(Application->MainForm(), nullptr) << "a destroyed form is no main form";
}

TEST_F(FormsTest, ExceptionInAHandlerShowsABoxAndStopsTheHandlerOnly) {
  TEditorForm* form = nullptr;
  Application->CreateForm(form);
  form->Show();
  // The design disables Save, and a simulated user click needs an enabled button to reach the
  // handler.
  form->Save->SetEnabled(true);
  form->failSave = true;
  Testing::Click(*form->Save);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Table1 is locked");
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(boxes.boxes[0].buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(boxes.boxes[0].helpContext, 0);
  EXPECT_EQ(form->saveSteps, 1) << "the rest of the handler does not run";
  EXPECT_TRUE(Testing::IsShownWithCaption(*form, "Records")) << "the window stays open";

  form->failSave = false;
  Testing::PressKey(*form, "s", true);
  EXPECT_EQ(form->saveSteps, 3) << "the form goes on working";

  // The list's click goes the same way.
  form->ListBox1->OnClick = [](TObject*) { throw EListError(); };
  Testing::ClickItem(*form->ListBox1, 1);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  // An EListError made without arguments carries this text by default.
  EXPECT_EQ(boxes.boxes[1].text, "List index out of bounds");
  // The row is selected before OnClick runs, and the exception does not undo the selection.
  EXPECT_EQ(form->ListBox1->ItemIndex(), 1);
}

TEST_F(FormsTest, ExceptionInOnCreateIsShownAndTheFormStillOpens) {
  TEditorForm::failCreate = true;
  TEditorForm* form = nullptr;
  // An exception from OnCreate is caught and reported inside CreateForm. One from a component's
  // loaded step is treated differently and leaves CreateForm, as a later test shows.
  EXPECT_NO_THROW(Application->CreateForm(form));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "creation failed");
  EXPECT_EQ(Application->MainForm(), form);
  form->Show();
  EXPECT_TRUE(Testing::IsShownWithCaption(*form, "Records"));
}

// A broken design and the exact message it must raise; name labels the case in the test output.
struct FaultCase {
  const char* name;
  const char* design;
  const char* message;
};

// Several of these designs also lack bound components, yet the message expected is the one about
// the line. Text, properties and component references are thus checked before the fields are
// bound, and a change to that order would change the messages.
TEST_F(FormsTest, DesignFaultsNameTheResourceAndLine) {
  const FaultCase cases[] = {
      {"unknown class", "Editor: TEditorForm\nEdit1: TEditt\n",
       "Bad.form, line 2: unknown class 'TEditt'"},
      {"unknown property", "Editor: TEditorForm\nSave: TButton\n  Captoin = \"x\"\n",
       "Bad.form, line 3: unknown property 'Captoin' of TButton"},
      {"wrong kind", "Editor: TEditorForm\nSave: TButton\n  Caption = 12\n",
       "Bad.form, line 3: 'Caption' of TButton: a string is expected, not an integer"},
      {"bounds need four numbers", "Editor: TEditorForm\n  Bounds = 1, 2, 3\n",
       "Bad.form, line 2: 'Bounds' of TForm: left, top, width, height is expected, not a list"},
      {"number too large", "Editor: TEditorForm\n  Width = 99999999999\n",
       "Bad.form, line 2: 'Width' of TForm: the number 99999999999 is out of range"},
      {"unknown handler", "Editor: TEditorForm\nSave: TButton\n  OnClick = SaveClik\n",
       "Bad.form, line 3: 'OnClick' of TButton: unknown handler 'SaveClik'"},
      {"handler must be a name", "Editor: TEditorForm\n  OnCreate = \"FormCreate\"\n",
       "Bad.form, line 2: 'OnCreate' of TForm: a handler name is expected, not a string"},
      {"unknown component", "Editor: TEditorForm\nP: TProbe\n  Partner = Nobody\n",
       "Bad.form, line 3: unknown component 'Nobody'"},
      {"duplicate name", "Editor: TEditorForm\nEdit1: TEdit\n\nedit1: TEdit\n",
       "Bad.form, line 4: duplicate component name 'edit1'"},
      {"duplicate of the form", "Editor: TEditorForm\nEditor: TEdit\n",
       "Bad.form, line 2: duplicate component name 'Editor'"},
      {"wrong form class", "Editor: TOtherForm\n",
       "Bad.form, line 1: the first block must be the form, of class TEditorForm, not 'TOtherForm'"},
      {"form class placed", "Editor: TEditorForm\nInner: TForm\n",
       "Bad.form, line 2: class TForm cannot be placed on a form"},
      {"no header", "# nothing but\n  Caption = \"x\"\n",
       "Bad.form, line 2: a property line before the first \"Name: Class\" line"},
      {"bad header", "Editor: TEditorForm\nEdit1 TEdit\n",
       "Bad.form, line 2: expected \"Name: Class\" at the start of a block"},
      {"missing equals", "Editor: TEditorForm\n  Caption \"x\"\n",
       "Bad.form, line 2: expected \"=\" after 'Caption'"},
      {"missing value", "Editor: TEditorForm\n  Caption =\n",
       "Bad.form, line 2: no value for 'Caption'"},
      {"open string", "Editor: TEditorForm\n  Caption = \"Records\n",
       "Bad.form, line 2: a string without its closing quote"},
      {"bad escape", "Editor: TEditorForm\n  Caption = \"a\\qb\"\n",
       "Bad.form, line 2: unknown escape '\\q' in a string"},
      {"junk after value", "Editor: TEditorForm\n  Caption = \"a\" b\n",
       "Bad.form, line 2: unexpected 'b' after a value"},
      {"list ends in comma", "Editor: TEditorForm\nL: TListBox\n  Items = \"a\",\n",
       "Bad.form, line 3: the list ends with a comma"},
      {"list runs into a block", "Editor: TEditorForm\nL: TListBox\n  Items = \"a\",\nS: TButton\n",
       "Bad.form, line 3: the list ends with a comma"},
      {"items must be strings", "Editor: TEditorForm\nL: TListBox\n  Items = \"a\",\n    2\n",
       "Bad.form, line 3: 'Items' of TListBox: a string is expected, not an integer"},
      {"sorted", "Editor: TEditorForm\nL: TListBox\n  Sorted = true\n",
       "Bad.form, line 3: 'Sorted' of TListBox: sorted list boxes are not supported"},
      {"empty", "# no blocks\n\n", "Bad.form: the design has no form block"},
      {"missing bound field", "Editor: TEditorForm\nEdit1: TEdit\nSave: TButton\n",
       "Bad.form: no component named 'ListBox1'"},
      {"bound field of another class",
       "Editor: TEditorForm\nEdit1: TEdit\nListBox1: TEdit\nSave: TButton\n",
       "Bad.form: component 'ListBox1' is a TEdit, not of the class the form expects"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new form for each case keeps components from a load that stopped halfway out of the next
    // one. "Bad.form" is not registered; it serves as the name shown in the messages.
    TEditorForm form(nullptr, "");
    try {
      form.InitializeFormFromText(c.design, "Bad.form");
      ADD_FAILURE() << "no error";
    } catch (const EDesignError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_TRUE(boxes.boxes.empty()) << "design faults raise, they show nothing";
}

TEST_F(FormsTest, ComponentReferencesResolveAfterAllComponentsAndLoadedRunsInOrder) {
  std::vector<std::string> order;
  loadedOrder = &order;
  TEditorForm form(nullptr, "");
  // P1 refers ahead to P2, which is the last block, and P2 refers to the form by its own name. The
  // first reference can't be resolved while the blocks are still being read in order.
  form.InitializeFormFromText(
      "Editor: TEditorForm\n  OnCreate = FormCreate\nP1: TProbe\n  Partner = P2\nEdit1: TEdit\nListBox1: TListBox\n"
      "Save: TButton\nP2: TProbe\n  Partner = Editor\n",
      "Refs.form");
  loadedOrder = nullptr;
  auto* p1 = static_cast<TProbe*>(form.FindComponent("P1"));
  auto* p2 = static_cast<TProbe*>(form.FindComponent("P2"));
  EXPECT_EQ(p1->partner, p2) << "a reference may name a later component";
  EXPECT_EQ(p2->partner, &form);
  // The loaded step follows the design order, not the references: P1 comes first although it
  // points to P2.
  EXPECT_EQ(order, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(form.fieldsBoundAtCreate);
}

TEST_F(FormsTest, FaultInTheLoadedStepRaisesOutOfCreateForm) {
  RegisterDesignResource("Loading.form",
                         "Editor: TEditorForm\n  OnCreate = FormCreate\nEdit1: TEdit\n"
                         "ListBox1: TListBox\nSave: TButton\nDb: TProbe\n");
  // Stays on just for the call under test. Left on, it would make the probes of later tests throw
  // too.
  TProbe::failLoaded = true;
  // CreateForm supplies the owner alone, so a class of its own is needed to fix another resource
  // name.
  struct TLoadingForm : TEditorForm {
    explicit TLoadingForm(TComponent* owner) : TEditorForm(owner, "Loading.form") {}
  };
  TLoadingForm* form = nullptr;
  EXPECT_THROW(Application->CreateForm(form), EDatabaseError);
  TProbe::failLoaded = false;
  // The pointer can be read although CreateForm threw: it was assigned before loading began, and
  // the form stays with the Application until TearDown deletes it.
  EXPECT_FALSE(form->fieldsBoundAtCreate) << "OnCreate does not run after a failed load";

  // At start-up the same fault ends the program with exit code 1 after
  // the report.
  boxes.boxes.clear();
  TProbe::failLoaded = true;
  // The exception leaves the block at CreateForm, so Run is not reached. RunMainBlock catches it,
  // shows it in a box and turns it into the return value 1.
  int code = RunMainBlock([] {
    TLoadingForm* f = nullptr;
    Application->CreateForm(f);
    Application->Run();
  });
  TProbe::failLoaded = false;
  EXPECT_EQ(code, 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "cannot connect");
  EXPECT_EQ(boxes.boxes[0].type, mtError);
}

TEST_F(FormsTest, DesignResources) {
  RegisterDesignResource("Extra.form", "Editor: TEditorForm\n");
  const std::vector<std::string> names = DesignResourceNames();
  // Looks for single names and not for an exact list, because other tests in the same process
  // register designs as well.
  EXPECT_NE(std::find(names.begin(), names.end(), "Extra.form"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Editor.form"), names.end());
  EXPECT_EQ(DesignResourceText("Extra.form"), "Editor: TEditorForm\n");
  // A name is a key among the registered designs, not a path: "../Editor.form" is unknown even
  // though Editor.form is registered.
  for (const char* missing : {"Missing.form", "../Editor.form", "/etc/passwd", ""}) {
    SCOPED_TRACE(missing);
    try {
      DesignResourceText(missing);
      ADD_FAILURE() << "no error";
    } catch (const EDesignError& e) {
      EXPECT_EQ(e.Message(), std::string("no design resource named '") + missing + "'");
    }
  }
  // Constructing a form with an unknown resource name succeeds; the name is looked up in
  // InitializeForm, which raises.
  TEditorForm form(nullptr, "Missing.form");
  EXPECT_THROW(form.InitializeForm(), EDesignError);
}

// A design read from a file: its text is registered under the path, so
// its faults name the file; the form learns the line of each component,
// and its own loaded step runs after its components', before OnCreate.
TEST_F(FormsTest, DesignFromAFileWithTheLinesOfItsComponents) {
  const vornik_test::TempFolder folder("vornik-forms");
  const std::string path = (folder / "vornik-forms-test.form").string();
  std::vector<std::string> order;
  loadedOrder = &order;
  struct TFileForm : TEditorForm {
    TFileForm(const std::string& resource, std::vector<std::string>& order)
        : TEditorForm(nullptr, resource), order_(order) {
      // This handler is there to be replaced. The design's "OnCreate = FormCreate" overwrites it
      // during loading, so "OnCreate" must not appear in the recorded order.
      OnCreate = [this](TObject*) { order_.push_back("OnCreate"); };
    }
    void Loaded() override { order_.push_back("form"); }
    // Refers to the test's vector, which has to outlive the form.
    std::vector<std::string>& order_;
  };
  {
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before RegisterDesignFile reads it. The added probe gives the design a component that
    // records its loaded step.
    std::ofstream(path) << kEditorDesign << "Db: TProbe\n";
    RegisterDesignFile(path);
    TFileForm form(path, order);
    form.InitializeForm();
    EXPECT_EQ(order, (std::vector<std::string>{"Db", "form"})) << "OnCreate is bound by the design";
    EXPECT_EQ(form.DesignLine(form), 2);
    EXPECT_EQ(form.DesignLine(*form.Edit1), 8);
    EXPECT_EQ(form.DesignLine(*form.Save), 25);
    // A component that did not come from the design has no line, which is reported as 0.
    TEdit stray(nullptr);
    EXPECT_EQ(form.DesignLine(stray), 0);
  }
  loadedOrder = nullptr;

  std::ofstream(path) << "Editor: TEditorForm\nEdit1: TEditt\n";
  // The file is read when it is registered, not when a form loads. Registering the same path again
  // replaces the stored text; without this call the form would still get the earlier design.
  RegisterDesignFile(path);
  TEditorForm bad(nullptr, path);
  try {
    bad.InitializeForm();
    ADD_FAILURE() << "no error";
  } catch (const EDesignError& e) {
    EXPECT_EQ(e.Message(), path + ", line 2: unknown class 'TEditt'");
  }
  std::filesystem::remove(path);
  try {
    // Since reading happens here, a file that is gone is reported by this call, with the system's
    // own error text after the path.
    RegisterDesignFile(path);
    ADD_FAILURE() << "no error";
  } catch (const EDesignError& e) {
    EXPECT_EQ(e.Message(), "cannot read the design file " + path + ": No such file or directory");
  }
}

TEST_F(FormsTest, EscapeReachesTheFormWhateverControlHasTheFocus) {
  TEditorForm form(nullptr);
  form.InitializeForm();
  std::vector<TObject*> senders;
  // The handler belongs to the form, so the sender it receives is the form and not the control
  // that had the focus.
  form.SetKeyHandler(VK_ESCAPE, [&](TObject* sender) { senders.push_back(sender); });
  form.Show();
  // Setting the focus takes effect in an active window. If activation fails, the key presses below
  // would prove nothing, so the test stops here.
  ASSERT_TRUE(Testing::Activate(form));
  form.Edit1->SetFocus();
  Testing::PressKey(form, "Escape");
  form.ListBox1->SetFocus();
  Testing::PressKey(form, "Escape");
  EXPECT_EQ(senders, (std::vector<TObject*>{&form, &form}));
  // Escape went to the handler and left the text of the focused edit as it was.
  EXPECT_EQ(form.Edit1->Text(), "1 TABLE1.SEQNUM I P MaxPlusOne");
  Testing::PressKey(form, "x");
  EXPECT_EQ(senders.size(), 2u) << "other keys go to the control";

  // A fault in the handler is shown; an empty handler removes it.
  form.SetKeyHandler(VK_ESCAPE, [](TObject*) { throw EDatabaseError("cannot cancel"); });
  Testing::PressKey(form, "Escape");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "cannot cancel");
  form.SetKeyHandler(VK_ESCAPE, {});
  Testing::PressKey(form, "Escape");
  EXPECT_EQ(boxes.boxes.size(), 1u);
  // Not every key can be taken over: this code is refused with an exception at registration, not
  // silently ignored.
  EXPECT_THROW(form.SetKeyHandler(0x0D, [](TObject*) {}), Exception);
}

TEST_F(FormsTest, AWindowCannotBeMadeSmallerThanItsDesign) {
  TEditorForm form(nullptr);
  form.InitializeForm();  // 652 by 354 design pixels
  form.Show();
  // Sizes on the screen are design pixels times the display scale, rounded to the nearest whole
  // number. At a scale of 1.25, 652 gives 815, and 354 gives 442.5, which lround takes up to 443.
  const int width = static_cast<int>(std::lround(652 * Testing::DesignScale()));
  const int height = static_cast<int>(std::lround(354 * Testing::DesignScale()));
  // Turns the rectangle into a vector, which EXPECT_EQ can compare and print.
  auto size = [](const Testing::ScreenRect& r) { return std::vector<int>{r.width, r.height}; };
  EXPECT_EQ(size(Testing::WidgetGeometry(form)), (std::vector<int>{width, height}));
  // A height just one pixel below the smallest is held back, as is the halved width.
  EXPECT_EQ(size(Testing::ResizeByUser(form, width / 2, height - 1)), (std::vector<int>{width, height}));
  EXPECT_EQ(size(Testing::ResizeByUser(form, width + 40, height + 30)),
            (std::vector<int>{width + 40, height + 30}));
  // The window was made larger just before, and it stops at the design size, not at the size it
  // had last.
  EXPECT_EQ(size(Testing::ResizeByUser(form, 10, 10)), (std::vector<int>{width, height}));
  // A smaller design is a smaller smallest size.
  form.SetBounds(0, 0, 300, 200);
  // SetBounds moves the limit along with the bounds, so a request for one pixel now stops at the
  // scaled 300.
  const int smallWidth = static_cast<int>(std::lround(300 * Testing::DesignScale()));
  EXPECT_EQ(Testing::ResizeByUser(form, 1, 1).width, smallWidth);
}

TEST_F(FormsTest, TheStatusLineIsShownAndHiddenAndIsNoComponent) {
  TEditorForm form(nullptr);
  form.InitializeForm();
  form.Show();
  // Counted before the status line first appears. A line added as a component would raise the
  // count and change what code that walks Components sees.
  const int components = form.ComponentCount();
  EXPECT_EQ(form.StatusText(), "");
  form.SetStatusText("The table has changed.");
  EXPECT_EQ(form.StatusText(), "The table has changed.");
  EXPECT_EQ(form.ComponentCount(), components);
  // Empty text takes the line away, and setting a text afterwards must bring it back.
  form.SetStatusText("");
  EXPECT_EQ(form.StatusText(), "");
  form.SetStatusText("Again");
  EXPECT_EQ(form.StatusText(), "Again");
}

TEST_F(FormsTest, ClosingAFormThatIsNotTheMainFormHidesIt) {
  TEditorForm* main = nullptr;
  TEditorForm* other = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(other);
  main->Show();
  other->Show();
  // Compared with its earlier value and not with false, because the Application is shared: a test
  // that ran its loop to the end leaves it terminated.
  const bool terminated = Application->Terminated();
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(Application->Terminated(), terminated);
  other->Show();
  EXPECT_TRUE(Testing::IsShownWithCaption(*other, "Records")) << "a hidden form shows again";
}

TEST_F(FormsTest, RunShowsTheMainFormUntilTheUserClosesIt) {
  TEditorForm* main = nullptr;
  TEditorForm* other = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(other);
  EXPECT_FALSE(main->Visible()) << "Run shows the main form, CreateForm does not";
  bool mainShown = false, otherHidden = false, stillRunning = false;
  other->Show();
  // Queued before Run because Run does not return until the main form is closed; the steps are
  // carried out inside its loop. They capture locals by reference, which works because Run returns
  // before those locals end.
  Testing::RunLater([&] {
    mainShown = Testing::IsShownWithCaption(*main, "Records");
    Testing::CloseByUser(*other);
    otherHidden = !other->Visible();
    stillRunning = !Application->Terminated();
    // Ends the loop. Without it Run would go on waiting and the test would hang.
    Testing::CloseByUser(*main);
  });
  // Run returns the exit code set beforehand, and closing the main form leaves it unchanged.
  Application->SetExitCode(7);
  EXPECT_EQ(Application->Run(), 7);
  EXPECT_TRUE(mainShown);
  EXPECT_TRUE(otherHidden) << "closing another form hides it";
  EXPECT_TRUE(stillRunning) << "and the application goes on";
  EXPECT_FALSE(main->Visible());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(Application->Run(), 7) << "a terminated application returns at once";
}

TEST_F(FormsTest, RunMainBlockGivesTheExitCode) {
  // The Application is shared and the test of Run leaves the code at 7, so the normal case starts
  // from a known 0.
  Application->SetExitCode(0);
  EXPECT_EQ(RunMainBlock([] {}), 0);
  EXPECT_EQ(RunMainBlock([] { throw std::runtime_error("no alias TEST_DB"); }), 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "no alias TEST_DB");
  // Running out of memory gets a fixed text, whereas the runtime_error above is reported in its
  // own words.
  EXPECT_EQ(RunMainBlock([] { throw std::bad_alloc(); }), 1);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, "Out of memory");
}

TEST_F(FormsTest, PerformDispatchesByMessageNumber) {
  // Has no design and is not shown: Perform reaches the handler without either.
  struct TMessageForm : TForm {
    TMessageForm() : TForm(nullptr) {
      // WM_USER is 1024, so this registers number 1124, the one sent below.
      RegisterMessageHandler(WM_USER + 100, [this](TMessage& m) {
        // LParam carries the address of a C string as an integer. The text is copied into a
        // std::string here, so the form does not depend on the sender's array after the call.
        text = StrPas(reinterpret_cast<const char*>(m.LParam));
        wParam = m.WParam;
        m.Result = 5;
      });
    }
    std::string text;
    std::uintptr_t wParam = 0;
  } form;
  const char message[] = "Row added";
  // Perform calls the handler directly and returns its Result, so the address of a local array
  // stays valid for as long as the handler needs it.
  EXPECT_EQ(form.Perform(1124, 9, reinterpret_cast<std::intptr_t>(message)), 5);
  EXPECT_EQ(form.text, "Row added");
  EXPECT_EQ(form.wParam, 9u);
  EXPECT_EQ(form.Perform(1125, 0, 0), 0) << "a message without handler is ignored";
  EXPECT_EQ(form.text, "Row added");
}

TEST_F(FormsTest, CursorAndRecordedBoxes) {
  EXPECT_EQ(Screen->Cursor(), crDefault);
  Screen->SetCursor(crHourGlass);
  Screen->SetCursor(crHourGlass);  // twice: still one override
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  EXPECT_TRUE(Testing::WaitCursorShown());
  // The recorder answers mrOk without being told to, and notes the cursor in force at the moment
  // of the box. That lets the two boxes be compared later, when the cursor has long changed.
  EXPECT_EQ(MessageDlg("Busy", mtInformation, {mbOK}, 0), mrOk);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(MessageDlg("Idle", mtWarning, {mbOK}, 0), mrOk);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].cursorWhileShown, crHourGlass);
  EXPECT_EQ(boxes.boxes[1].cursorWhileShown, crDefault);
  EXPECT_EQ(boxes.boxes[1].type, mtWarning);
  EXPECT_FALSE(Testing::WaitCursorShown()) << "one crDefault undoes the hourglass set twice";

  {
    // Recorders nest: while this one lives it receives the boxes, and the end of its scope hands
    // them back to the fixture's recorder.
    Testing::DialogRecorder inner;
    // Becomes the return value of MessageDlg, as if the user had pressed that button.
    inner.answer = mrCancel;
    EXPECT_EQ(MessageDlg("inner", mtConfirmation, {mbOK, mbCancel}, 3), mrCancel);
    ASSERT_EQ(inner.boxes.size(), 1u);
    EXPECT_EQ(inner.boxes[0].helpContext, 3);
  }
  // The third box for the outer recorder: "Busy", "Idle" and this one. The inner box is not among
  // them.
  MessageDlg("outer again", mtError, {mbOK}, 0);
  EXPECT_EQ(boxes.boxes.size(), 3u) << "the inner recorder gives the outer one back";
}

}  // namespace
