/*
 * Turns a design text into the components, properties and event handlers of a form, and finds such
 * texts by name. Parser first reads the entire text into blocks of property lines; Loader then
 * creates one component per block and hands each value to the setter that the design registry
 * holds for that property. Setters read their values through the Design... helpers and call back
 * into Loader for handlers and component references. References wait in a list until the last
 * block is built, so assignment order differs from text order for them. The helpers throw without
 * a position, and Loader adds the resource and line as the exception passes through it.
 */
#include "FormDesign.h"

#include <QDirIterator>
#include <QFile>
#include <limits>
#include <map>
#include <set>

#include "Component.h"
#include "Control.h"
#include "DesignRegistry.h"
#include "Form.h"
#include "ShortString.h"
#include "SysUtils.h"
#include "internal/ControlImpl.h"
#include "internal/FormLoader.h"

namespace {

// Design texts registered in code (tests), by resource name.
std::map<std::string, std::string>& Resources() {
  // A local static is built on first use, so a registration that runs during static initialization
  // finds the map ready.
  static std::map<std::string, std::string> resources;
  return resources;
}

std::string KindName(const TDesignValue& v) {
  switch (v.kind) {
    case TDesignValue::String: return "a string";
    case TDesignValue::Integer: return "an integer";
    case TDesignValue::Boolean: return "true or false";
    case TDesignValue::Identifier: return "the name '" + v.text + "'";
    case TDesignValue::List: return "a list";
  }
  // Reached only by a kind outside the enum.
  return "a value";
}


// ---- reading the text ----

struct PropertyLine {
  std::string name;
  TDesignValue value;
  int line = 0;
};

// Properties keep their text order and repeats are not merged: a property written twice is applied
// twice, the later line last.
struct Block {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<PropertyLine> properties;
};

class Parser {
 public:
  // Splits the text into lines without their endings, so that an index into lines_ plus one is the
  // line number in messages. A final newline gives one more, empty line, which Parse skips. A
  // carriage return before the newline is dropped, since it would otherwise count as text after a
  // value.
  Parser(const std::string& text, const std::string& resource) : resource_(resource) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
      start = end + 1;
    }
  }

  std::vector<Block> Parse() {
    std::vector<Block> blocks;
    // ParseProperty may move li_ forward over the continuation lines of a list; it leaves li_ on
    // the last line it used, so this increment goes to the first unread one.
    for (li_ = 0; li_ < lines_.size(); ++li_) {
      col_ = 0;
      SkipSpaces();
      if (AtEnd() || Peek() == '#') continue;
      // SkipSpaces has run, so column 0 means the line had no indent and must be a header; an
      // indented line belongs to the latest block.
      if (col_ == 0) {
        blocks.push_back(ParseHeader());
      } else {
        if (blocks.empty()) Fail("a property line before the first \"Name: Class\" line");
        blocks.back().properties.push_back(ParseProperty());
      }
    }
    return blocks;
  }

 private:
  // Reports the line that li_ stands on, so a caller that has moved ahead must step back before
  // failing.
  [[noreturn]] void Fail(const std::string& what) const {
    throw EDesignError(resource_ + ", line " + std::to_string(li_ + 1) + ": " + what);
  }
  const std::string& Line() const { return lines_[li_]; }
  bool AtEnd() const { return col_ >= Line().size(); }
  char Peek() const { return Line()[col_]; }
  void SkipSpaces() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++col_;
  }
  static bool IdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }
  // Returns an empty string and leaves col_ alone when no identifier starts here. With dotted, a
  // dot is taken only if a letter or underscore follows: "Font.Name" is read whole, while "Font."
  // stops before the dot and the caller then meets a character it does not expect.
  std::string Identifier(bool dotted) {
    std::size_t start = col_;
    if (AtEnd() || !IdentStart(Peek())) return "";
    while (!AtEnd() && (IdentChar(Peek()) || (dotted && Peek() == '.' && col_ + 1 < Line().size() &&
                                              IdentStart(Line()[col_ + 1]))))
      ++col_;
    return Line().substr(start, col_ - start);
  }

  // Blanks around the colon are accepted, but nothing may follow the class name, not even a
  // comment.
  Block ParseHeader() {
    Block b;
    b.line = static_cast<int>(li_ + 1);
    b.name = Identifier(false);
    SkipSpaces();
    if (b.name.empty() || AtEnd() || Peek() != ':')
      Fail("expected \"Name: Class\" at the start of a block");
    ++col_;
    SkipSpaces();
    b.className = Identifier(false);
    SkipSpaces();
    if (b.className.empty() || !AtEnd()) Fail("expected \"Name: Class\" at the start of a block");
    return b;
  }

  // Keeps the line of the property name in p.line even when a list runs over several lines; the
  // items carry the lines they stand on.
  PropertyLine ParseProperty() {
    PropertyLine p;
    p.line = static_cast<int>(li_ + 1);
    p.name = Identifier(true);
    if (p.name.empty()) Fail("expected \"Property = value\"");
    SkipSpaces();
    if (AtEnd() || Peek() != '=') Fail("expected \"=\" after '" + p.name + "'");
    ++col_;
    SkipSpaces();
    if (AtEnd()) Fail("no value for '" + p.name + "'");
    std::vector<TDesignValue> items;
    bool list = false;
    for (;;) {
      items.push_back(ParseItem());
      SkipSpaces();
      if (AtEnd()) break;
      if (Peek() != ',') Fail(std::string("unexpected '") + Peek() + "' after a value");
      list = true;
      ++col_;
      SkipSpaces();
      // A list continues on the next line after a trailing comma; that
      // line is indented like a property line.
      if (AtEnd()) {
        // The indent is required so that a stray trailing comma cannot swallow the header of the
        // next block as a list item.
        const bool more = li_ + 1 < lines_.size() && !lines_[li_ + 1].empty() &&
                          (lines_[li_ + 1][0] == ' ' || lines_[li_ + 1][0] == '\t');
        if (!more) Fail("the list ends with a comma");
        ++li_;
        col_ = 0;
        SkipSpaces();
        if (AtEnd()) {
          --li_;
          Fail("the list ends with a comma");
        }
      }
    }
    // Only a comma makes a list, so a lone value keeps its own kind and setters of single values
    // need not unpack it.
    if (!list) {
      p.value = std::move(items.front());
    } else {
      p.value.kind = TDesignValue::List;
      p.value.items = std::move(items);
      p.value.line = p.line;
    }
    return p;
  }

  // Expects col_ on the first character of the value; ParseProperty checks for the end of the line
  // before each call. On return col_ is just past the value.
  TDesignValue ParseItem() {
    TDesignValue v;
    v.line = static_cast<int>(li_ + 1);
    char c = Peek();
    if (c == '"') {
      ++col_;
      v.kind = TDesignValue::String;
      for (;;) {
        // The plain run up to the next quote or escape goes in at once.
        const std::size_t stop = Line().find_first_of("\"\\", col_);
        if (stop == std::string::npos) {
          col_ = Line().size();
          Fail("a string without its closing quote");
        }
        v.text.append(Line(), col_, stop - col_);
        col_ = stop;
        // col_ moves past the quote or backslash here. A quote ends the string; after a backslash
        // the next character is consumed too, so an escaped quote never reaches the search for the
        // closing one.
        char ch = Line()[col_++];
        if (ch == '"') break;
        // An escape.
        if (AtEnd()) Fail("a string without its closing quote");
        char e = Line()[col_++];
        switch (e) {
          case '"': v.text += '"'; break;
          case '\\': v.text += '\\'; break;
          case 'n': v.text += '\n'; break;
          case 't': v.text += '\t'; break;
          default: Fail(std::string("unknown escape '\\") + e + "' in a string");
        }
      }
      return v;
    }
    if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
      v.kind = TDesignValue::Integer;
      bool negative = c == '-';
      if (c == '-' || c == '+') ++col_;
      if (AtEnd() || Peek() < '0' || Peek() > '9') Fail("a sign without digits");
      std::int64_t n = 0;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
        int d = Peek() - '0';
        // Tests before multiplying, so n cannot overflow. With 922337203685477580 read so far, a
        // next digit 7 gives exactly the largest 64-bit value and passes, while 8 is refused. The
        // sign is applied afterwards, so the lowest number is minus that largest value and the
        // negation cannot overflow either.
        if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10) Fail("a number out of range");
        n = n * 10 + d;
        ++col_;
      }
      // Refuses "12a" here; "12.5" stops after 12, and ParseProperty then refuses the dot.
      if (!AtEnd() && IdentChar(Peek())) Fail("a malformed number");
      v.number = negative ? -n : n;
      return v;
    }
    if (IdentStart(c)) {
      std::string id = Identifier(true);
      // The two words are taken in any case before identifiers, so a handler or component called
      // "True" cannot be named as a value.
      if (CompareText(id, "true") == 0 || CompareText(id, "false") == 0) {
        v.kind = TDesignValue::Boolean;
        v.flag = CompareText(id, "true") == 0;
      } else {
        v.kind = TDesignValue::Identifier;
        v.text = id;
      }
      return v;
    }
    Fail(std::string("unexpected '") + c + "' where a value should be");
  }

  std::string resource_;
  std::vector<std::string> lines_;
  std::size_t li_ = 0;
  std::size_t col_ = 0;
};

// ---- building the form ----

class Loader : public TDesignContext {
 public:
  Loader(TForm& form, const std::string& resource) : form_(form), resource_(resource) {}

  TForm& Form() override { return form_; }

  // The name is looked up now, so the handler must be registered before the design loads. The
  // returned function outlives this Loader, which is why it captures the form's address and its
  // own copies of the handler and line, not this.
  std::function<void(TObject*)> Handler(const TDesignValue& v) override {
    if (v.kind != TDesignValue::Identifier) RaiseDesignKindError("a handler name", v);
    TNotifyEvent handler = form_.FindHandler(v.text);
    if (!handler) throw EDesignError("unknown handler '" + v.text + "'");
    // It waits, when its event comes while the form loads, until the form
    // has loaded (TForm::InitializeForm).
    return [form = &form_, handler = std::move(handler), line = v.line](TObject* sender) {
      platform_internal::RunDesignHandler(*form, handler, sender, line);
    };
  }

  // Only queues the request; assign runs at the end of Load, long after the setter has returned,
  // so it must not hold references to the setter's locals. current_ is copied along because later
  // properties overwrite it before the reference is resolved.
  void ResolveComponent(const TDesignValue& v, std::function<void(TComponent*)> assign) override {
    if (v.kind != TDesignValue::Identifier) RaiseDesignKindError("a component name", v);
    pending_.push_back({v.text, v.line, current_, std::move(assign)});
  }

  // Parsing finishes before the form is touched, so a syntax error anywhere in the text leaves the
  // form as it was. A fault found later does not undo the components and properties already set.
  void Load(const std::string& text) {
    std::vector<Block> blocks = Parser(text, resource_).Parse();
    if (blocks.empty()) throw EDesignError(resource_ + ": the design has no form block");

    const Block& first = blocks.front();
    if (CompareText(first.className, form_.ClassName()) != 0)
      Fail(first.line, "the first block must be the form, of class " + form_.ClassName() +
                           ", not '" + first.className + "'");
    CheckName(first);
    // The form chains its tab order once, when the design is in
    // (TForm::FinishLoading), not after each control.
    platform_internal::DeferTabOrder deferred(form_);
    // The name must be set before the other blocks are read: it takes part in the duplicate check
    // and can be the target of a reference.
    form_.SetName(first.name);
    platform_internal::NoteDesignLine(form_, form_, first.line);
    // Looked up as "TForm" whatever the derived class is called, so every form shares one set of
    // properties. That class has to be registered before a design is loaded.
    const TDesignClass* formClass = FindDesignClass("TForm");
    Apply(form_, *formClass, "TForm", first);

    for (std::size_t i = 1; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      std::string className;
      const TDesignClass* cls = FindDesignClass(b.className, &className);
      if (!cls) Fail(b.line, "unknown class '" + b.className + "'");
      if (!cls->create) Fail(b.line, "class " + className + " cannot be placed on a form");
      CheckName(b);
      if (CompareText(b.name, form_.Name()) == 0 || form_.FindComponent(b.name))
        Fail(b.line, "duplicate component name '" + b.name + "'");
      TComponent* c = nullptr;
      try {
        c = cls->create(&form_);
      } catch (const std::exception& e) {
        Fail(b.line, "cannot create " + className + ": " + e.what());
      }
      if (!c) Fail(b.line, "cannot create " + className);
      // Name, design line and parent are in place before the first setter runs, so a setter works
      // on a component that is already part of the form. Components that are not controls get no
      // parent.
      c->SetName(b.name);
      platform_internal::NoteDesignLine(form_, *c, b.line);
      if (auto* control = dynamic_cast<TControl*>(c)) control->SetParent(&form_);
      Apply(*c, *cls, className, b);
    }

    // Runs in the order the references were written. Since all blocks are built, "DataSet =
    // FillListBox" works even if FillListBox comes further down, and its plain properties are
    // already set by then.
    for (const Reference& ref : pending_) {
      TComponent* target = CompareText(ref.name, form_.Name()) == 0
                               ? static_cast<TComponent*>(&form_)
                               : form_.FindComponent(ref.name);
      if (!target) Fail(ref.line, "unknown component '" + ref.name + "'");
      try {
        ref.assign(target);
      } catch (const std::exception& e) {
        Fail(ref.line, ref.property + ": " + e.what());
      }
    }
  }

 private:
  struct Reference {
    std::string name;
    int line;
    std::string property;
    std::function<void(TComponent*)> assign;
  };

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw EDesignError(resource_ + ", line " + std::to_string(line) + ": " + what);
  }

  void CheckName(const Block& b) const {
    if (CharCount(b.name) > 63) Fail(b.line, "the name '" + b.name + "' is longer than 63 characters");
  }

  void Apply(TComponent& c, const TDesignClass& cls, const std::string& className, const Block& b) {
    for (const PropertyLine& p : b.properties) {
      const TPropertySetter* setter = FindDesignProperty(cls, p.name);
      if (!setter) Fail(p.line, "unknown property '" + p.name + "' of " + className);
      // Set before the setter is called, because ResolveComponent reads it during that call as
      // well as the message below.
      current_ = "'" + p.name + "' of " + className;
      try {
        (*setter)(c, p.value, *this);
      } catch (const std::exception& e) {
        Fail(p.line, current_ + ": " + e.what());
      }
    }
  }

  TForm& form_;
  std::string resource_;
  std::string current_;
  std::vector<Reference> pending_;
};

}  // namespace

// The result refers into v and is valid only as long as v is.
const std::string& DesignString(const TDesignValue& v) {
  if (v.kind != TDesignValue::String) RaiseDesignKindError("a string", v);
  return v.text;
}

int DesignInteger(const TDesignValue& v) {
  if (v.kind != TDesignValue::Integer) RaiseDesignKindError("an integer", v);
  // The parser accepts 64-bit numbers, so 3000000000 gets this far and is refused here instead of
  // being cut down by the cast.
  if (v.number < std::numeric_limits<int>::min() || v.number > std::numeric_limits<int>::max())
    throw EDesignError("the number " + std::to_string(v.number) + " is out of range");
  return static_cast<int>(v.number);
}

bool DesignBoolean(const TDesignValue& v) {
  if (v.kind != TDesignValue::Boolean) RaiseDesignKindError("true or false", v);
  return v.flag;
}

[[noreturn]] void RaiseDesignKindError(const std::string& expected, const TDesignValue& v) {
  throw EDesignError(expected + " is expected, not " + KindName(v));
}

// A single string has no comma and so arrives as a String, not a List; both forms give a vector.
// In a list, the first item of another kind raises.
std::vector<std::string> DesignStrings(const TDesignValue& v) {
  if (v.kind == TDesignValue::String) return {v.text};
  if (v.kind != TDesignValue::List) RaiseDesignKindError("a string or a list of strings", v);
  std::vector<std::string> out;
  for (const TDesignValue& item : v.items) out.push_back(DesignString(item));
  return out;
}

// Registering a name again replaces its text. Names are matched exactly, including case.
void RegisterDesignResource(const std::string& name, const std::string& text) {
  Resources()[name] = text;
}

namespace {

// Resource names are plain relative names below ":/forms".
bool PlainResourceName(const std::string& name) {
  // An empty name would address the folder itself. Two dots are refused anywhere in the name, so
  // "a..b" is not plain either.
  if (name.empty() || name.front() == '/') return false;
  return name.find("..") == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

void RegisterDesignFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw EDesignError("cannot read the design file " + path + ": " + file.errorString().toStdString());
  const QByteArray text = file.readAll();
  // readAll has no return value for failure, so the file's error state is checked before a partly
  // read text can be registered.
  if (file.error() != QFileDevice::NoError)
    throw EDesignError("cannot read the design file " + path + ": " + file.errorString().toStdString());
  RegisterDesignResource(path, text.toStdString());
}

// Registered texts come first and so hide a compiled-in design of the same name. They are also
// found under names that PlainResourceName refuses, such as the absolute path of a design file.
std::string DesignResourceText(const std::string& name) {
  auto it = Resources().find(name);
  if (it != Resources().end()) return it->second;
  if (PlainResourceName(name)) {
    QFile file(QStringLiteral(":/forms/") + QString::fromStdString(name));
    if (file.open(QIODevice::ReadOnly)) return file.readAll().toStdString();
  }
  throw EDesignError("no design resource named '" + name + "'");
}

std::vector<std::string> DesignResourceNames() {
  std::set<std::string> names;
  for (const auto& [name, text] : Resources()) names.insert(name);
  const QString root = QStringLiteral(":/forms/");
  QDirIterator it(QStringLiteral(":/forms"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QString path = it.next();
    // Cutting off the root gives the name that DesignResourceText takes: ":/forms/sub/A.form"
    // becomes "sub/A.form". The set sorts the names and lists one that exists in both places once.
    if (path.startsWith(root)) names.insert(path.mid(root.size()).toStdString());
  }
  return {names.begin(), names.end()};
}

void platform_internal::LoadDesign(TForm& form, const std::string& text, const std::string& resourceName) {
  Loader(form, resourceName).Load(text);
}
