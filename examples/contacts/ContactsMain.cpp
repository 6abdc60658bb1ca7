// The example program: one record editor on the table Contacts of the
// database alias CONTACTS_DB. Exit status 0 when the window was closed,
// 1 when it could not open (the message is shown and written to standard
// error).
#include "Contacts.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  return RunMainBlock([] {
    // Unless the alias file defines CONTACTS_DB, the alias is a SQLite file
    // in the data folder, made from the script the first time it is used.
    RegisterDefaultDatabase("CONTACTS_DB", kContactsScript);
    TContactsForm* form = nullptr;
    Application->CreateForm(form);  // the first form is the main form
    Application->Run();
  });
}
