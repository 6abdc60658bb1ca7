/*
 * Builds the text of a form design by appending lines to one string. The typed methods turn their
 * value into design syntax and hand it to Property, which checks the property name and that a
 * component has been begun. Checks throw before the text is touched, so a refused call leaves the
 * design as it was.
 */
#include "DesignWriter.h"

#include <limits>

#include "FormDesign.h"
#include "SysUtils.h"

namespace {

// What the reader takes as a name: a letter or "_", then letters, digits
// and "_"; with `dotted`, such words joined by single dots.
bool IsDesignName(const std::string& name, bool dotted) {
  // True at the start and after each dot, where a letter or "_" must follow. "Font.Name" passes;
  // "a..b" fails at the second dot and "2a" at its digit.
  bool wordStart = true;
  for (char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (dotted && c == '.' && !wordStart) {
      wordStart = true;
    } else if (letter || (digit && !wordStart)) {
      wordStart = false;
    } else {
      return false;
    }
  }
  // Still being at a word's start here means an empty name or one that ends in a dot, such as
  // "Font.".
  return !wordStart;
}

[[noreturn]] void Refuse(const std::string& what, const std::string& value) {
  throw EDesignError("a design cannot write '" + value + "' as " + what);
}

void CheckName(const std::string& what, const std::string& name, bool dotted) {
  if (!IsDesignName(name, dotted)) Refuse(what, name);
}

}  // namespace

std::string DesignQuoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    // A raw line break would end the property's line in the middle of the string, so it becomes a
    // backslash and an "n".
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    // The backslash must be escaped as well as the quote; otherwise a backslash followed by "n" in
    // the value would look the same as an escaped line break.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string DesignQuotedList(const std::vector<std::string>& values) {
  if (values.empty()) throw EDesignError("a design cannot write an empty list");
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : ", ") + DesignQuoted(v);
  return out;
}

TDesignWriter& TDesignWriter::Comment(const std::string& text) {
  std::size_t start = 0;
  // Runs once more after the last line break, so "a\n\nb" gives "# a", "#", "# b", and an empty
  // text still gives one "#".
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    text_ += line.empty() ? "#\n" : "# " + line + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return *this;
}

TDesignWriter& TDesignWriter::Component(const std::string& name, const std::string& className) {
  CheckName("a component name", name, false);
  // CheckName has let only ASCII through by now, so the size in bytes is the number of characters.
  if (name.size() > 63) Refuse("a component name, which has at most 63 characters", name);
  CheckName("a class name", className, false);
  text_ += name + ": " + className + "\n";
  inBlock_ = true;
  return *this;
}

// The value goes in verbatim: callers must already have quoted or formatted it, with no raw line
// break.
TDesignWriter& TDesignWriter::Property(const std::string& property, const std::string& value) {
  CheckName("a property name", property, true);
  if (!inBlock_) Refuse("a property before the first component", property);
  text_ += "  " + property + " = " + value + "\n";
  return *this;
}

TDesignWriter& TDesignWriter::String(const std::string& property, const std::string& value) {
  return Property(property, DesignQuoted(value));
}

TDesignWriter& TDesignWriter::Strings(const std::string& property, const std::vector<std::string>& values) {
  return Property(property, DesignQuotedList(values));
}

namespace {

// The reader takes the digits before the sign, so the least integer has no
// written form.
std::string IntegerText(std::int64_t value) {
  // Its digits alone, 9223372036854775808, are one more than the largest 64-bit integer.
  if (value == std::numeric_limits<std::int64_t>::min())
    throw EDesignError("a design cannot write the integer " + std::to_string(value));
  return std::to_string(value);
}

}  // namespace

TDesignWriter& TDesignWriter::Integer(const std::string& property, std::int64_t value) {
  return Property(property, IntegerText(value));
}

TDesignWriter& TDesignWriter::Integers(const std::string& property, const std::vector<std::int64_t>& values) {
  if (values.empty()) throw EDesignError("a design cannot write an empty list");
  std::string list;
  for (std::int64_t v : values) list += (list.empty() ? "" : ", ") + IntegerText(v);
  return Property(property, list);
}

TDesignWriter& TDesignWriter::Boolean(const std::string& property, bool value) {
  return Property(property, value ? "true" : "false");
}

TDesignWriter& TDesignWriter::Name(const std::string& property, const std::string& name) {
  CheckName("a name value", name, true);
  // CompareText ignores case, so "True" is refused too, while a dotted name such as "True.x"
  // passes.
  if (CompareText(name, "true") == 0 || CompareText(name, "false") == 0)
    Refuse("a name value, which would read as true or false", name);
  return Property(property, name);
}

TDesignWriter& TDesignWriter::Bounds(int left, int top, int width, int height) {
  // Each int widens to 64 bits, so the refusal of the least 64-bit integer cannot occur here.
  return Integers("Bounds", {left, top, width, height});
}

TDesignWriter& TDesignWriter::Anchors(int left, int top, int right, int bottom) {
  return Integers("Anchors", {left, top, right, bottom});
}
