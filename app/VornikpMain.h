#pragma once
// The program's main block, apart from main() so that tests can run it in
// the process that they already have.

// Registers the sample database as the default of TEST_DB and creates the
// two windows: Form2 (the main form) first, then Form1, which shows itself.
// A form whose load fails raises out of here.
void VornikpCreateForms();

// The whole main block: VornikpCreateForms, then the message loop until the
// main form is closed. Returns the exit code: 1 after the error box when a
// form fails to load. Needs the application object.
int VornikpMain();

// Empty when the program can reach a display; otherwise a message that
// says how to run it without one.
const char* VornikpNoDisplayMessage();
