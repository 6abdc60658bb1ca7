#pragma once
// Writing form designs: the text that the design reader (FormDesign.h)
// reads, built a line at a time, each value written so that the reader
// reads it back as it was given.
//
//   TDesignWriter w;
//   w.Comment("The editor of Table1");                  # The editor of Table1
//   w.Component("Editor", "TTableEditor")                Editor: TTableEditor
//       .String("Caption", "Table1 (TEST_DB)")             Caption = "Table1 (TEST_DB)"
//       .Bounds(40, 40, 652, 354)                          Bounds = 40, 40, 652, 354
//       .Name("OnCreate", "FormCreate");                   OnCreate = FormCreate
//   w.Component("ListBox1", "TListBox")                  ListBox1: TListBox
//       .Strings("Items", {"Display T.C", "DataGroup 1"})   Items = "Display T.C", "DataGroup 1"
//       .Boolean("Sorted", false);                         Sorted = false
//   std::string text = w.Text();
//
// Every line ends with a line break; property lines are indented by two
// spaces and belong to the last component begun. A list is written on one
// line. Strings are quoted with \" and \\ for a quote and a backslash and
// \n for a line break; every other byte (a tab, UTF-8) stays as it is.
//
// What the reader would not read back is refused with EDesignError, before
// anything is written: a component, class or property name that is not an
// identifier (a property name may be dotted, "Font.Name"), a component name
// longer than 63 characters, a name value that is no dotted identifier or
// reads as true or false, an empty list, a property before the first
// component, the least 64-bit integer.

#include <cstdint>
#include <string>
#include <vector>

class TDesignWriter {
 public:
  // A comment line, "# text"; an empty text gives "#", and a text with
  // line breaks one comment line for each of its lines.
  TDesignWriter& Comment(const std::string& text);
  // Begins the block of a component: "Name: Class". The first block of a
  // design is the form's own.
  TDesignWriter& Component(const std::string& name, const std::string& className);

  // Properties of the current block.
  TDesignWriter& String(const std::string& property, const std::string& value);
  TDesignWriter& Strings(const std::string& property, const std::vector<std::string>& values);
  TDesignWriter& Integer(const std::string& property, std::int64_t value);
  TDesignWriter& Integers(const std::string& property, const std::vector<std::int64_t>& values);
  TDesignWriter& Boolean(const std::string& property, bool value);
  // A bare name: a handler ("OnClick = SaveClick") or a component
  // ("DataSet = FillListBox").
  TDesignWriter& Name(const std::string& property, const std::string& name);
  // "Bounds = left, top, width, height", in design pixels.
  TDesignWriter& Bounds(int left, int top, int width, int height);
  // "Anchors = left, top, right, bottom": the share in percent of the
  // window's growth by which each edge moves (TAnchors in Control.h).
  TDesignWriter& Anchors(int left, int top, int right, int bottom);

  // The design so far.
  const std::string& Text() const { return text_; }

 private:
  TDesignWriter& Property(const std::string& property, const std::string& value);

  std::string text_;
  bool inBlock_ = false;
};

// A string as a design writes it, in its quotes: "Kid's \"kite\"".
std::string DesignQuoted(const std::string& value);
// A list of strings as a design writes it: "a", "b". Raises EDesignError
// for an empty list, which a design cannot write.
std::string DesignQuotedList(const std::vector<std::string>& values);
