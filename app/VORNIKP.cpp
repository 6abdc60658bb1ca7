// The program: two record editors on the sample table of TEST_DB; with
// --form FILE the record editor of a design file; with --new-form ALIAS
// TABLE the design of a record editor for a table, written from its schema.
//
// Exit status: 0 when the main window was closed (and after --help,
// --version or a written design), 1 when the program could not start or
// could not write the design (no display, a fault while a window loads,
// which is shown in an error box and on standard error, a table that is not
// there), 2 for a command line that it does not take.
#include <cstdio>

#include "VornikpMain.h"
#include "platform/Application.h"
#include "platform/ApplicationInfo.h"
#include "platform/CommandLine.h"
#include "platform/Translate.h"

int main(int argc, char** argv) {
  SetApplicationInfo(VornikpApplicationInfo());
  // Read before the widget toolkit starts, so that --help, --version and
  // --new-form need no display.
  TCommandLine commandLine(Tr("VornikpMain", kVornikpSummary));
  commandLine.AddOption({"form"},
                        Tr("VornikpMain", "Opens the record editor of the design file <FILE> in place of the two "
                        "sample editors."),
                        "FILE");
  commandLine.AddOption({"new-form"},
                        Tr("VornikpMain", "Writes the design of a record editor for the table TABLE of the database "
                        "alias ALIAS, from the table's schema, and exits."));
  commandLine.AddOption({"o", "output"},
                        Tr("VornikpMain", "With --new-form: writes the design to <FILE>, which must not exist yet, "
                        "in place of standard output."),
                        "FILE");
  commandLine.AddOption({"list"},
                        Tr("VornikpMain", "With --new-form: the list of the editor shows the column <COLUMN>."),
                        "COLUMN");
  commandLine.AddArgument("ALIAS", Tr("VornikpMain", "With --new-form: the database alias, such as TEST_DB."), "[ALIAS");
  commandLine.AddArgument("TABLE", Tr("VornikpMain", "With --new-form: the table, such as Table1."), "TABLE]");
  if (const auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;

  const std::vector<std::string> arguments = commandLine.Arguments();
  const bool newForm = commandLine.IsSet("new-form");
  if (newForm && commandLine.IsSet("form"))
    return commandLine.UsageError(Tr("VornikpMain", "--form and --new-form do not go together."));
  if (newForm && arguments.size() != 2)
    return commandLine.UsageError(Tr("VornikpMain", "--new-form takes a database alias and a table, as in "
                                  "--new-form TEST_DB Table1."));
  if (!newForm && !arguments.empty())
    return commandLine.UsageError(TrArgs(Tr("CommandLine", "Unexpected argument '%1'."), {arguments.front()}));
  if (!newForm && commandLine.IsSet("output"))
    return commandLine.UsageError(Tr("VornikpMain", "--output goes with --new-form."));
  if (!newForm && commandLine.IsSet("list"))
    return commandLine.UsageError(Tr("VornikpMain", "--list goes with --new-form."));
  if (newForm && commandLine.IsSet("list") && commandLine.Value("list").empty())
    return commandLine.UsageError(Tr("VornikpMain", "--list needs a column."));
  if (newForm && commandLine.IsSet("output") && commandLine.Value("output").empty())
    return commandLine.UsageError(Tr("VornikpMain", "--output needs a file name."));
  const std::string designFile = commandLine.Value("form");
  if (commandLine.IsSet("form") && designFile.empty())
    return commandLine.UsageError(Tr("VornikpMain", "--form needs a file name."));

  if (newForm) {
    return RunConsoleBlock(argc, argv, [&] {
      VornikpNewForm(arguments[0], arguments[1], commandLine.Value("output"), commandLine.Value("list"));
    });
  }

  // Without a display the widget toolkit would abort with a message that
  // does not say what to do.
  if (const std::string message = VornikpNoDisplayMessage(argc > 0 ? argv[0] : "vornikp");
      !message.empty()) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  TApplication application(argc, argv);
  return designFile.empty() ? VornikpMain() : VornikpEditorMain(designFile);
}
