// The program in German: this test program's main sets LANG and LC_ALL to
// de_DE.UTF-8 (the locale need not be installed: the toolkit takes the
// language from the variables), and the program it runs inherits them. The program's own texts
// and the toolkit's buttons are German; the captions of the windows and
// buttons, and the base form's fixed messages, stay as written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FormGenerator.h"
#include "Paramsql.h"
#include "TableEditor.h"
#include "Vornik.h"
#include "VornikpMain.h"
#include "platform/Testing.h"
#include "platform/Translate.h"
#include "tests/db/TestDatabases.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with args in this process's environment; its standard
// output, or "" when it did not exit with 0.
std::string OutputOf(const std::vector<std::string>& args, const fs::path& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    std::vector<char*> argv = {const_cast<char*>(VORNIKP_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return vornik_test::ReadFile(out);
}

TEST(German, HelpIsGermanWithTheOptionsAsTheyAre) {
  const vornik_test::TempFolder folder("vornik-i18n");
  const std::string help = OutputOf({"--help"}, folder.Path() / "help.txt");
  ASSERT_FALSE(help.empty());
  const std::vector<std::string> has = {
      std::string("Aufruf: ") + VORNIKP_PROGRAM + " [Optionen] [ALIAS TABLE]\n",
      "Zwei Datensatz-Editoren für die Tabelle Table1 des Datenbank-Alias TEST_DB",
      "Optionen:\n",  // the toolkit's own text
      "-h, --help           Zeigt diese Hilfe und beendet das Programm.",
      "--form <FILE>        Öffnet den Datensatz-Editor",
      "-o, --output <FILE>  Mit --new-form:",
  };
  for (const std::string& part : has) EXPECT_NE(help.find(part), std::string::npos) << part << "\nin:\n" << help;
  EXPECT_EQ(help.find("Shows this help"), std::string::npos) << help;
}

// Add with a NOT NULL column left empty is refused before the statement,
// in a box of the program's words; the box's caption and the editor's
// captions stay as they are.
TEST(German, ARefusedAddSaysWhyInGerman) {
  auto db = vornik_test::TestDatabase::Create(vornik_test::Engine::SQLite, "TEST_DB", false);
  ASSERT_TRUE(db);
  db->Exec("CREATE TABLE Parts (id INT NOT NULL PRIMARY KEY, name VARCHAR(30) NOT NULL)");
  const vornik_test::TempFolder folder("vornik-i18n");
  const std::string path = (folder.Path() / "parts.form").string();
  std::ofstream(path) << GenerateEditorDesign("TEST_DB", "Parts").text;
  VornikpCreateEditor(path);
  Testing::ProcessEvents();
  TableEditor->Show();
  Testing::Click(*TableEditor->NewCancel);
  EXPECT_EQ(TableEditor->NewCancel->Caption(), "Canc&el");
  EXPECT_EQ(TableEditor->AddUpdate->Caption(), "&Add");
  Testing::RealBox seen;
  Testing::OnNextRealBox([&](const Testing::RealBox& box) { seen = box; }, "OK");
  Testing::Click(*TableEditor->AddUpdate);
  EXPECT_EQ(seen.text, "name braucht einen Wert: Die Spalte darf nicht leer bleiben.");
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(db->Rows("select id, name from Parts"), std::vector<std::vector<std::string>>{});
  delete TableEditor;
  TableEditor = nullptr;
}

// The toolkit's own buttons follow the language; the box's caption does not.
TEST(German, TheToolkitsButtonsAreGerman) {
  Testing::RealBox seen;
  Testing::OnNextRealBox([&](const Testing::RealBox& box) { seen = box; }, "Nein");
  EXPECT_EQ(MessageDlg("?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrNo);
  std::sort(seen.buttons.begin(), seen.buttons.end());
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Abbrechen", "Ja", "Nein"}));
  EXPECT_EQ(seen.caption, "Confirmation");
}

// What the system itself fixes stays as written in every language: the
// sample windows' captions and buttons, and the base form's messages.
TEST(German, FixedTextsStayAsWritten) {
  auto db = vornik_test::TestDatabase::Create(vornik_test::Engine::SQLite);
  ASSERT_TRUE(db);
  Testing::DialogRecorder boxes;
  VornikpCreateForms();
  Testing::ProcessEvents();
  EXPECT_EQ(Form2->Caption(), "Vesk's SQL Demo 1");
  EXPECT_EQ(Form1->Caption(), "Vesk's SQL Demo 2");
  for (TDynSQLClass* form : {static_cast<TDynSQLClass*>(Form2), static_cast<TDynSQLClass*>(Form1)}) {
    auto* newCancel = dynamic_cast<TButton*>(form->FindComponent("NewCancel"));
    auto* addUpdate = dynamic_cast<TButton*>(form->FindComponent("AddUpdate"));
    auto* del = dynamic_cast<TButton*>(form->FindComponent("Delete"));
    ASSERT_TRUE(newCancel && addUpdate && del);
    EXPECT_EQ(newCancel->Caption(), "&New");
    EXPECT_EQ(addUpdate->Caption(), "&Update");
    EXPECT_EQ(del->Caption(), "&Delete");
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(EListError().Message(), "List index out of bounds");
  delete Form1;
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
  // A translated text beside them, for contrast: the translations are there.
  EXPECT_EQ(Tr("RecordEditor", "The table has changed; it will be refreshed when you are done."),
            "Die Tabelle wurde geändert; sie wird aufgefrischt, wenn Sie fertig sind.");
}

}  // namespace
