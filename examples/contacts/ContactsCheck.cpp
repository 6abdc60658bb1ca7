// The example as a user runs it, checked without a display: on a fresh
// default database made from contacts_db.sql (in a temporary data folder),
// the editor adds a contact through its own handlers, lists it in its
// place, and the table holds it, read on a connection of its own. Built
// in the tree and in a build against an installed framework (see
// CMakeLists.txt); exit status 0 when every check passed.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Contacts.h"

namespace {

// Records message boxes in place of waiting for a user to close them.
class RecordedBoxes : public TDialogService {
 public:
  int ShowMessageBox(const std::string& text, TMsgDlgType, const TMsgDlgButtons&, long) override {
    texts.push_back(text);
    return mrOk;
  }
  std::vector<std::string> texts;
};

int failures = 0;

void Expect(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "contacts_check: %s\n", what.c_str());
  ++failures;
}

std::vector<std::string> Listed(TContactsForm& form) {
  std::vector<std::string> out;
  const int count = form.NameList->Items().Count();
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(form.NameList->Items().Strings(i));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string folder = (std::filesystem::temp_directory_path() / "contacts-check-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  // The toolkit wants a runtime folder open to its user alone.
  std::filesystem::create_directory(folder + "/runtime");
  std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
  unsetenv("VORNIK_ALIASES");

  int status = 0;
  {
    TApplication application(argc, argv);
    RecordedBoxes boxes;
    SetDialogService(&boxes);
    status = RunMainBlock([&] {
      RegisterDefaultDatabase("CONTACTS_DB", kContactsScript);
      TContactsForm* form = nullptr;
      Application->CreateForm(form);
      Expect(Listed(*form) == std::vector<std::string>{"Ines Moreau", "Tom Okafor"},
             "the script's two contacts are not listed");
      Expect(form->EditEmail->Text() == "ines@example.org", "the first row is not shown");

      form->NewCancelClick(form->NewCancel);
      Expect(form->AddUpdate->Caption() == "&Add", "New did not enter new-row mode");
      form->EditEmail->SetText("dara@example.org");
      form->EditName->SetText("Dara O'Neill");
      form->EditBorn->SetText("1990");
      form->MemoNotes->SetText("Call after 6 pm");
      form->AddUpdateClick(form->AddUpdate);
      for (const std::string& text : boxes.texts) Expect(false, "a box was shown: " + text);
      Expect(Listed(*form) == std::vector<std::string>{"Dara O'Neill", "Ines Moreau", "Tom Okafor"},
             "the added contact is not listed in its place");

      TDatabase database(form);
      database.SetAliasName("CONTACTS_DB");
      database.SetDatabaseName("CHECK");
      TQuery stored(form);
      stored.SetDatabaseName("CHECK");
      stored.SQL().Add("select NAME, BORN, BALANCE, NOTES from Contacts where EMAIL = 'dara@example.org'");
      stored.Open();
      Expect(!stored.Eof(), "the table does not hold the added contact");
      if (!stored.Eof()) {
        Expect(stored.Fields(0).AsString() == "Dara O'Neill" && stored.Fields(1).AsString() == "1990" &&
                   stored.Fields(2).IsNull() && stored.Fields(3).AsString() == "Call after 6 pm",
               "the stored contact differs from the typed one");
      }
      stored.Close();
    });
    SetDialogService(nullptr);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (status != 0) return status;
  if (failures != 0) return 1;
  std::puts("contacts_check: the editor added, listed and stored a contact");
  return 0;
}
