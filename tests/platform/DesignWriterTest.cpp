// The design writer: what it writes is read back by the design reader as it
// was given, and what the reader could not read back is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace {

// A component that keeps the values of its properties as the reader gave
// them.
class TValueRecorder : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TValueRecorder"; }
  std::map<std::string, TDesignValue> values;
};

// SetUp calls this before each test, so the static flag keeps the class from being registered more
// than once in the same process.
void RegisterRecorder() {
  static bool done = false;
  if (done) return;
  done = true;
  TDesignClass recorder;
  recorder.create = [](TComponent* owner) { return new TValueRecorder(owner); };
  // One setter serves all eight names and files each value under the name it was registered for.
  // The lambda copies the pointer because the loop variable is gone by the time a design is read;
  // the literal it points to stays valid. A test that writes another property to a recorder must
  // add its name here.
  for (const char* name : {"Value", "Values", "Number", "Numbers", "Flag", "Target", "Bounds", "Font.Name"})
    recorder.properties[name] = [name](TComponent& c, const TDesignValue& v, TDesignContext&) {
      // The cast is unchecked: these setters are registered only for the class whose create
      // function makes a TValueRecorder. A property given twice keeps its last value.
      static_cast<TValueRecorder&>(c).values[name] = v;
    };
  RegisterDesignClass("TValueRecorder", recorder);
}

// The designs below name this class for their first component, whose caption and bounds then land
// on the form itself. That component is therefore not counted in ComponentCount: a design with
// Editor and R has a count of 1.
class TWriterForm : public TForm {
 public:
  TWriterForm() : TForm(nullptr) {}
  std::string ClassName() const override { return "TWriterForm"; }
};

class DesignWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterRecorder(); }
  // Reads the text as a design; raises what the reader raises.
  TWriterForm& Read(const std::string& text) {
    // Each read starts from a new form, so nothing of an earlier design remains. This destroys the
    // previous form, and references obtained from it must not be used afterwards.
    form_ = std::make_unique<TWriterForm>();
    form_->InitializeFormFromText(text, "Written.form");
    return *form_;
  }
  // Read must have been called first, as form_ is null until then. A missing component or property
  // is recorded as a failure but does not stop the test: the caller gets a shared default value
  // and its own expectations still run.
  const TDesignValue& ValueOf(const std::string& component, const std::string& property) {
    auto* r = dynamic_cast<TValueRecorder*>(form_->FindComponent(component));
    EXPECT_NE(r, nullptr) << component;
    static const TDesignValue none;
    if (!r || !r->values.count(property)) {
      ADD_FAILURE() << component << " has no " << property;
      return none;
    }
    return r->values.at(property);
  }

  std::unique_ptr<TWriterForm> form_;
};

TEST_F(DesignWriterTest, WritesTheFormatThatDesignFilesUse) {
  TDesignWriter w;
  w.Comment("The editor").Comment("");
  w.Component("Editor", "TWriterForm").String("Caption", "Table1 (TEST_DB)").Bounds(40, 40, 652, 354);
  w.Component("R", "TValueRecorder")
      .Strings("Values", {"Display T.C", "DataGroup 1"})
      .Integer("Number", -17)
      .Boolean("Flag", false)
      .Name("Target", "Editor");
  // The exact text is compared, since a round trip alone would not notice a change of layout. An
  // empty comment is a bare "#" without a trailing space, strings are quoted, and the name value
  // Editor is not.
  EXPECT_EQ(w.Text(),
            "# The editor\n#\nEditor: TWriterForm\n  Caption = \"Table1 (TEST_DB)\"\n"
            "  Bounds = 40, 40, 652, 354\nR: TValueRecorder\n  Values = \"Display T.C\", \"DataGroup 1\"\n"
            "  Number = -17\n  Flag = false\n  Target = Editor\n");
  TWriterForm& form = Read(w.Text());
  EXPECT_EQ(form.Caption(), "Table1 (TEST_DB)");
  EXPECT_EQ(form.Width(), 652);
}

// Each string in a string property, in a list between other items and as
// the form's caption; each comes back byte for byte.
TEST_F(DesignWriterTest, StringsComeBackAsTheyWereGiven) {
  // The value with a backslash followed by the letter n must stay distinct from a real line break.
  // The writer has to escape the backslash too, or the two would read back alike.
  const std::vector<std::string> values = {
      "",
      "plain",
      "Kid's \"kite\"",
      "\"",
      "back\\slash",
      "ends in a backslash\\",
      "\\\"",
      "\\n is no line break",
      "line\nbreak",
      "\n",
      "two\n\nbreaks\n",
      "tab\there",
      "carriage\rreturn\r",
      "UTF-8: Ärger, naïve, €, 日本",
      "# not a comment",
      "a, \"b\", c",
      "  Value = \"inner\"",
      "Editor: TWriterForm",
  };
  for (const std::string& v : values) {
    SCOPED_TRACE(::testing::PrintToString(v));
    TDesignWriter w;
    w.Component("Editor", "TWriterForm").String("Caption", v);
    w.Component("R", "TValueRecorder")
        .String("Value", v)
        .Strings("Values", {"first", v, v})
        .String("Font.Name", v);
    // A failed read ends the whole test here, because the checks below would otherwise look at a
    // form that was not fully loaded.
    ASSERT_NO_THROW(Read(w.Text())) << w.Text();
    EXPECT_EQ(form_->Caption(), v);
    EXPECT_EQ(ValueOf("R", "Value").kind, TDesignValue::String);
    EXPECT_EQ(ValueOf("R", "Value").text, v);
    EXPECT_EQ(DesignStrings(ValueOf("R", "Values")), (std::vector<std::string>{"first", v, v}));
    EXPECT_EQ(ValueOf("R", "Font.Name").text, v);
    // Only R is counted, so a value such as "Editor: TWriterForm", or one with line breaks, has
    // not started a component of its own.
    EXPECT_EQ(form_->ComponentCount(), 1);
  }
}

TEST_F(DesignWriterTest, NumbersFlagsNamesAndListsComeBack) {
  // The negative end of the range is tested as -kMax, one above the least 64-bit integer, which
  // the writer refuses.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  TDesignWriter w;
  w.Component("Editor", "TWriterForm");
  w.Component("A", "TValueRecorder")
      .Integer("Number", kMax)
      .Integers("Numbers", {0, -1, -kMax, kMax})
      .Boolean("Flag", true)
      .Name("Target", "Some.Handler_2")
      .Strings("Values", {"only"})
      .Bounds(-5, 0, 12, 99999);
  w.Component("B", "TValueRecorder").Integer("Number", 0).Boolean("Flag", false).Integers("Numbers", {7});
  Read(w.Text());
  EXPECT_EQ(ValueOf("A", "Number").number, kMax);
  std::vector<std::int64_t> numbers;
  for (const TDesignValue& item : ValueOf("A", "Numbers").items) numbers.push_back(item.number);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{0, -1, -kMax, kMax}));
  EXPECT_EQ(ValueOf("A", "Flag").kind, TDesignValue::Boolean);
  EXPECT_TRUE(ValueOf("A", "Flag").flag);
  EXPECT_EQ(ValueOf("A", "Target").kind, TDesignValue::Identifier);
  EXPECT_EQ(ValueOf("A", "Target").text, "Some.Handler_2");
  EXPECT_EQ(DesignStrings(ValueOf("A", "Values")), (std::vector<std::string>{"only"}));
  EXPECT_EQ(ValueOf("A", "Bounds").items.size(), 4u);
  // 99999 is more than a control accepts in its Bounds (at most 32767). The recorder stores the
  // value as read, so this checks the written number without a control's limits.
  EXPECT_EQ(ValueOf("A", "Bounds").items[3].number, 99999);
  EXPECT_EQ(ValueOf("B", "Number").number, 0);
  EXPECT_EQ(ValueOf("B", "Flag").kind, TDesignValue::Boolean);
  EXPECT_FALSE(ValueOf("B", "Flag").flag);
  EXPECT_EQ(ValueOf("B", "Numbers").kind, TDesignValue::Integer) << "a list of one is the value itself";
}

// Every line of a comment stays a comment: a line break in its text
// cannot start a component or a property.
TEST_F(DesignWriterTest, CommentsStayComments) {
  TDesignWriter w;
  w.Comment("first\nExtra: TValueRecorder\n\n  Caption = \"not read\"\n");
  w.Component("Editor", "TWriterForm").String("Caption", "read");
  w.Comment("between\nR: TValueRecorder");
  // A comment between a component and its property does not close the component: Font.Name still
  // belongs to S.
  w.Component("S", "TValueRecorder").Comment("  Value = \"no\"").String("Font.Name", "yes");
  TWriterForm& form = Read(w.Text());
  EXPECT_EQ(form.Caption(), "read");
  // This has to stop the test on failure, since the next lines use Components(0) without checking
  // that it exists.
  ASSERT_EQ(form.ComponentCount(), 1) << w.Text();
  EXPECT_EQ(form.Components(0)->Name(), "S");
  EXPECT_EQ(static_cast<TValueRecorder*>(form.Components(0))->values.count("Value"), 0u);
  // The text has four line breaks and so gives five comment lines, the last a bare "#" for the
  // empty rest after the final break. Ending the comparison with "Editor:" shows that no further
  // line follows.
  const std::string comment = "# first\n# Extra: TValueRecorder\n#\n#   Caption = \"not read\"\n#\nEditor:";
  EXPECT_EQ(w.Text().substr(0, comment.size()), comment);
}

// What the reader could not read back is refused, and nothing of it is
// written.
TEST_F(DesignWriterTest, WhatTheReaderCouldNotReadIsRefused) {
  using Write = std::function<void(TDesignWriter&)>;
  // The cases run after a component has been started, so a property is refused for its own name or
  // value and not for lack of a component.
  const std::vector<std::pair<const char*, Write>> cases = {
      {"a space in a component name", [](TDesignWriter& w) { w.Component("two words", "TEdit"); }},
      {"a component name with a digit first", [](TDesignWriter& w) { w.Component("1st", "TEdit"); }},
      {"a dotted component name", [](TDesignWriter& w) { w.Component("A.b", "TEdit"); }},
      {"an empty component name", [](TDesignWriter& w) { w.Component("", "TEdit"); }},
      {"a component name of 64 characters", [](TDesignWriter& w) { w.Component(std::string(64, 'a'), "TEdit"); }},
      {"a class name with a space", [](TDesignWriter& w) { w.Component("E", "T Edit"); }},
      {"a property name with two dots", [](TDesignWriter& w) { w.Integer("Font..Height", 1); }},
      {"a property name ending in a dot", [](TDesignWriter& w) { w.Integer("Font.", 1); }},
      {"a property name with a digit after a dot", [](TDesignWriter& w) { w.Integer("Font.9", 1); }},
      {"a name value that reads as true", [](TDesignWriter& w) { w.Name("OnClick", "True"); }},
      {"a name value that reads as false", [](TDesignWriter& w) { w.Name("OnClick", "false"); }},
      {"a name value with a space", [](TDesignWriter& w) { w.Name("OnClick", "Save Click"); }},
      {"an empty name value", [](TDesignWriter& w) { w.Name("DataSet", ""); }},
      {"an empty list of strings", [](TDesignWriter& w) { w.Strings("Items", {}); }},
      {"an empty list of integers", [](TDesignWriter& w) { w.Integers("Bounds", {}); }},
      {"the least integer", [](TDesignWriter& w) { w.Integer("Width", std::numeric_limits<std::int64_t>::min()); }},
  };
  for (const auto& [name, write] : cases) {
    SCOPED_TRACE(name);
    TDesignWriter w;
    w.Component("Editor", "TWriterForm");
    // The text is copied before the refused call, so that a line written only in part would show
    // up in the comparison.
    const std::string before = w.Text();
    EXPECT_THROW(write(w), EDesignError);
    EXPECT_EQ(w.Text(), before);
  }
  TDesignWriter w;
  EXPECT_THROW(w.String("Caption", "x"), EDesignError) << "a property before the first component";
  EXPECT_EQ(w.Text(), "");
  // The same writer still accepts a component after a refusal. A name of 63 characters is the
  // longest allowed; the table above has 64 refused.
  EXPECT_NO_THROW(w.Component(std::string(63, 'a'), "TEdit"));
}

}  // namespace
