#pragma once
// The entry points that the fuzz targets and the regression replay share:
// a design text loaded as `vornikp --form FILE` loads a design file, and an
// alias file read by ResolveAlias. Both run in a private temporary folder
// (XDG folders, alias file, a copy of the sample database), never on the
// user's own settings, and on no database but that SQLite copy.

#include <string>

namespace FuzzHarness {

enum class Outcome {
  Loaded,   // the form was made, its creation handler ran and it was shown
  Refused,  // the library refused the input with one of its own exceptions
};

struct Result {
  Outcome outcome = Outcome::Loaded;
  std::string message;  // the refusal, or the first box that loading showed
};

// Once per process, before anything else: makes the temporary folder, points
// the XDG folders at it, makes the sample database there, installs a
// message box service that answers every box at once, and, when there is
// no application object yet, starts one on Qt's offscreen platform. The
// folder is removed when the process ends normally.
void Prepare(int* argc, char*** argv);

// Loads a design text into a form and destroys the form again. The form's
// class follows the design's first block, as the program's own classes
// would take it: TTableEditor is the record editor of --form, TForm1 and
// TForm2 the sample editors (their designs replaced by the text), and any
// other name a plain form of that class whose handlers do nothing. The
// alias TEST_DB names a fresh copy of the sample database for each call;
// no other alias resolves. A fault that is not one of the library's
// exceptions propagates.
Result LoadDesign(const std::string& text);

// Writes the text as the alias file named by VORNIK_ALIASES and resolves
// TEST_DB and the sections that it names.
Result ResolveAliasText(const std::string& text);

}  // namespace FuzzHarness
