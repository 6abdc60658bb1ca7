#include "Harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "Paramsql.h"
#include "SampleDatabase.h"
#include "TableEditor.h"
#include "Vornik.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace FuzzHarness {
namespace {

struct State {
  fs::path root;          // the temporary folder
  fs::path pristine;      // the sample database as made
  fs::path database;      // the copy that TEST_DB names, made afresh per design
  fs::path designAliases; // the alias file of the design loads
  fs::path designFile;    // the design as --form reads it
  fs::path aliasFolder;   // the alias target's folder, with an empty test.sqlite
  std::string firstBox;
};

State* state = nullptr;

// Answers every box at once, as a user pressing its first button would, and
// keeps the first text.
class Boxes : public TDialogService {
 public:
  int ShowMessageBox(const std::string& text, TMsgDlgType, const TMsgDlgButtons&, long) override {
    if (state && state->firstBox.empty()) state->firstBox = text;
    return mrOk;
  }
};

// An environment variable set for one call, restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = std::make_unique<std::string>(old);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::unique_ptr<std::string> old_;
};

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("fuzz harness: cannot write " + path.string());
}

void RemoveRoot() {
  if (!state) return;
  std::error_code ignored;
  fs::remove_all(state->root, ignored);
}

// A plain form of whatever class the design names, with a handler that does
// nothing under every name that the text holds, so that any design the
// loader takes gets past its handler names.
class TFuzzForm : public TForm {
 public:
  TFuzzForm(TComponent* owner, std::string className, const std::string& resource, const std::string& text)
      : TForm(owner, resource), className_(std::move(className)) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < text.size() && names.size() < 4096;) {
      const auto start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
      if (!start(text[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && (start(text[end]) || std::isdigit(static_cast<unsigned char>(text[end])))) ++end;
      names.insert(text.substr(i, end - i));
      i = end;
    }
    for (const std::string& name : names) RegisterHandler(name, [](TObject*) {});
  }
  std::string ClassName() const override { return className_; }

 private:
  std::string className_;
};

// The class of the design's first block ("Name: Class" at the start of a
// line), or "".
std::string FirstClassName(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '#' || line[0] == '\r') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return "";
    std::size_t b = colon + 1;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    std::size_t e = b;
    while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_')) ++e;
    return line.substr(b, e - b);
  }
  return "";
}

void FreshDatabase() {
  std::error_code ignored;
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    fs::remove(state->database.string() + suffix, ignored);
  // libFuzzer's timer signal (-timeout) may interrupt the copy: it is tried
  // again then, a few times at most.
  std::error_code error;
  for (int attempt = 0; attempt < 10; ++attempt) {
    fs::copy_file(state->pristine, state->database, fs::copy_options::overwrite_existing, error);
    if (error != std::errc::interrupted) break;
  }
  if (error) throw fs::filesystem_error("cannot make the fresh database", state->pristine, state->database, error);
}

// Creates the form as TApplication::CreateForm does and destroys it again,
// however its loading ended.
template <class T, class... Args>
Result Make(T*& ref, Args&&... args) {
  ref = nullptr;
  state->firstBox.clear();
  Result result;
  try {
    Application->CreateForm(ref, std::forward<Args>(args)...);
    // As Application->Run shows the main form: its window made and painted.
    ref->Show();
    QCoreApplication::processEvents();
    ref->Hide();
  } catch (const Exception& e) {
    result.outcome = Outcome::Refused;
    result.message = e.Message();
  }
  if (result.message.empty()) result.message = state->firstBox;
  T* form = ref;
  ref = nullptr;
  delete form;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result;
}

}  // namespace

void Prepare(int* argc, char*** argv) {
  if (state) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string pattern = (fs::temp_directory_path() / "vornik-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("fuzz harness: cannot make a temporary folder");
  state = new State;
  state->root = pattern;
  std::atexit(RemoveRoot);
  for (const char* sub : {"config", "data", "runtime", "alias"}) fs::create_directory(state->root / sub);
  fs::permissions(state->root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_CONFIG_HOME", (state->root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (state->root / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (state->root / "runtime").c_str(), 1);
  unsetenv("VORNIK_ALIASES");

  // Both kept for the process's life: the toolkit's application object,
  // destroyed among the static objects at exit, would crash there.
  if (!Application) {
    if (!QCoreApplication::instance()) new QApplication(*argc, *argv);
    new TApplication(*argc, *argv);
  }
  static Boxes boxes;
  SetDialogService(&boxes);

  // The sample database, made as the program makes its default one (no
  // alias file yet), then copied for each design.
  RegisterDefaultDatabase("TEST_DB", kSampleDatabaseScript);
  state->pristine = ResolveAlias("TEST_DB").database;
  state->database = state->root / "test_db.sqlite";
  state->designAliases = state->root / "aliases.ini";
  WriteFile(state->designAliases, "[TEST_DB]\ndriver = sqlite\ndatabase = test_db.sqlite\n"
                                        "[CONTACTS_DB]\ndriver = sqlite\ndatabase = test_db.sqlite\n");
  state->designFile = state->root / "design.form";
  state->aliasFolder = state->root / "alias";
  WriteFile(state->aliasFolder / "test.sqlite", "");
}

Result LoadDesign(const std::string& text) {
  if (!state) throw std::logic_error("fuzz harness: Prepare was not called");
  ScopedEnv aliases("VORNIK_ALIASES", state->designAliases.string());
  FreshDatabase();
  const std::string className = FirstClassName(text);
  if (CompareText(className, "TForm1") == 0) {
    RegisterDesignResource("Vornik.form", text);
    return Make(Form1);
  }
  if (CompareText(className, "TForm2") == 0) {
    RegisterDesignResource("Paramsql.form", text);
    return Make(Form2);
  }
  if (CompareText(className, "TTableEditor") == 0) {
    // As VornikpCreateEditor does with the file of --form.
    WriteFile(state->designFile, text);
    try {
      RegisterDesignFile(state->designFile.string());
    } catch (const Exception& e) {
      return {Outcome::Refused, e.Message()};
    }
    return Make(TableEditor, state->designFile.string());
  }
  TFuzzForm* form = nullptr;
  RegisterDesignResource("fuzz.form", text);
  return Make(form, className.empty() ? std::string("TForm") : className, std::string("fuzz.form"), text);
}

Result ResolveAliasText(const std::string& text) {
  if (!state) throw std::logic_error("fuzz harness: Prepare was not called");
  const fs::path file = state->aliasFolder / "aliases.ini";
  WriteFile(file, text);
  ScopedEnv aliases("VORNIK_ALIASES", file.string());
  // TEST_DB, and the first sections that the text names (trimmed, as the
  // reader trims them).
  std::vector<std::string> names{"TEST_DB"};
  for (std::size_t open = text.find('['); open != std::string::npos && names.size() < 9;
       open = text.find('[', open + 1)) {
    const std::size_t close = text.find_first_of("]\n", open);
    if (close == std::string::npos || text[close] != ']' || close - open > 65) continue;
    std::string name = text.substr(open + 1, close - open - 1);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (!name.empty()) names.push_back(name);
  }
  Result result;
  for (const std::string& alias : names) {
    try {
      const TAliasParams p = ResolveAlias(alias);
      if (result.message.empty()) result.message = p.driver + " " + p.database;
    } catch (const Exception& e) {
      result.outcome = Outcome::Refused;
      result.message = e.Message();
    }
  }
  return result;
}

}  // namespace FuzzHarness
