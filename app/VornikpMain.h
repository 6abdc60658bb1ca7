#pragma once
// The program's main block, apart from main() so that tests can run it in
// the process that they already have.

#include <string>

#include "platform/ApplicationInfo.h"

// Registers the sample database as the default of TEST_DB and creates the
// two windows: Form2 (the main form) first, then Form1, which shows itself.
// A form whose load fails raises out of here.
void VornikpCreateForms();

// The whole main block: VornikpCreateForms, then the message loop until the
// main form is closed. Returns the exit code: 1 after the error box when a
// form fails to load. Needs the application object.
int VornikpMain();

// --form FILE: registers the sample database as the default of TEST_DB,
// reads the design file and creates its record editor (TableEditor), the
// main form. A design that cannot be read or loaded raises out of here,
// naming the file and the line.
void VornikpCreateEditor(const std::string& designFile);
// The main block of --form: VornikpCreateEditor, then the message loop.
// Returns the exit code, 1 after the error box when the editor cannot
// load. Needs the application object.
int VornikpEditorMain(const std::string& designFile);

// --new-form ALIAS TABLE [--output FILE]: writes the design of a record
// editor for the table (FormGenerator.h) to the file, which must not exist
// yet, or with an empty file name to standard output; what the user should
// know of it goes to standard error. Raises Exception when it cannot.
// Needs no display.
// With `listed`, the list shows that column (--list).
void VornikpNewForm(const std::string& alias, const std::string& table, const std::string& output,
                    const std::string& listed = "");

// The program's name, maker, version (the build's) and desktop entry.
TApplicationInfo VornikpApplicationInfo();

// What --help says of the program, above its options.
extern const char* const kVornikpSummary;

// Empty when the program can reach a display; otherwise a message that
// says how to run `program` (the command as it was called) without one.
std::string VornikpNoDisplayMessage(const std::string& program);
