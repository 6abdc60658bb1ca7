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

// The program's name, maker, version (the build's) and desktop entry.
TApplicationInfo VornikpApplicationInfo();

// What --help says of the program, above its options.
extern const char* const kVornikpSummary;

// Empty when the program can reach a display; otherwise a message that
// says how to run `program` (the command as it was called) without one.
std::string VornikpNoDisplayMessage(const std::string& program);
