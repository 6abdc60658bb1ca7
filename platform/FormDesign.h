#pragma once
// Form designs: a small text format, one block per component in component
// order, read into a form by TForm::InitializeForm. The first block is the
// form itself; its class must be the form's own ClassName(), and it takes
// the properties of "TForm".
//
//   # a comment
//   Form2: TForm2                        the form itself comes first
//     Caption = "Vesk's SQL Demo 1"
//     Bounds = 12, 158, 652, 354
//     OnCreate = FormCreate              a handler, bound by name
//   Edit1: TEdit                         then each component, in order
//     Text = "1 TABLE1.SEQNUM I P MaxPlusOne"
//     TabStop = false
//   ListBox1: TListBox
//     Items = "Display TABLE1.DESCRIPTION", "DataGroup 1"
//   DataSource1: TDataSource
//     DataSet = FillListBox              a component named earlier or later
//
// A block starts with "Name: Class" at the start of a line; its property
// lines are indented. Values: a string in double quotes (escapes \" \\ \n
// \t), an integer, true or false, a bare identifier (a handler or a
// component), or a comma-separated list of these. An unknown class,
// property or handler, a value of the wrong kind, or any other fault is
// refused with EDesignError naming the resource and the line. The reader
// knows no class by name: the classes and their properties are those of
// the design registry (DesignRegistry.h).
//
// Also: a line whose first non-blank character is "#" is a comment (only
// whole lines); a list whose line ends with a comma goes on on the next
// line, which is indented; class, property, handler and component names
// ignore ASCII case; a component name has at most 63 characters. Bounds is
// "left, top, width, height" in design pixels (120 per inch). Every integer
// property has a range, named where its setter is registered
// (internal/DesignSetters.h): places -32768 to 32767, sizes, tab orders and
// lengths 0 to 32767, font heights -1000 to 1000; a number outside it is
// refused like any other fault.
//
// TDesignWriter (DesignWriter.h) writes designs in this format.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Exceptions.h"

class TComponent;
class TForm;

class EDesignError : public Exception {
 public:
  using Exception::Exception;
};

struct TDesignValue {
  enum Kind { String, Integer, Boolean, Identifier, List };
  Kind kind = String;
  std::string text;       // String and Identifier
  std::int64_t number = 0;  // Integer
  bool flag = false;      // Boolean
  std::vector<TDesignValue> items;  // List
  int line = 0;
};

// Context of one property assignment: resolves handler and component names
// of the form being loaded. Component references are resolved after the
// whole design has been read, so they may name a later component.
class TDesignContext {
 public:
  virtual ~TDesignContext() = default;
  virtual TForm& Form() = 0;
  // Raises EDesignError when the form has no handler of that name.
  virtual std::function<void(class TObject*)> Handler(const TDesignValue& v) = 0;
  // Calls assign with the named component once all components exist.
  virtual void ResolveComponent(const TDesignValue& v,
                                std::function<void(TComponent*)> assign) = 0;
};

// Helpers for setters: raise EDesignError when the value has another kind.
const std::string& DesignString(const TDesignValue& v);
int DesignInteger(const TDesignValue& v);
bool DesignBoolean(const TDesignValue& v);
std::vector<std::string> DesignStrings(const TDesignValue& v);  // a string or a list of strings
// Raises EDesignError: "<expected> is expected, not <what v is>".
[[noreturn]] void RaiseDesignKindError(const std::string& expected, const TDesignValue& v);

// Designs compiled into the program are Qt resources under ":/forms/"
// (qt_add_resources with PREFIX "/forms"); tests may also register texts.
void RegisterDesignResource(const std::string& name, const std::string& text);
// Reads a design file and registers its text under the file's path, so that
// a form made with that path as its design resource loads it and its
// errors name the file. Raises EDesignError naming the file when it cannot
// be read.
void RegisterDesignFile(const std::string& path);
// The text of a registered resource; raises EDesignError when unknown.
std::string DesignResourceText(const std::string& name);
std::vector<std::string> DesignResourceNames();
