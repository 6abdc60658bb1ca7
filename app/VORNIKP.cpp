// The program: two record editors on the sample table of TEST_DB.
//
// Exit status: 0 when the main window was closed (and after --help or
// --version), 1 when the program could not start (no display, or a fault
// while the windows load, which is shown in an error box and on standard
// error), 2 for a command line that it does not take.
#include <cstdio>

#include "VornikpMain.h"
#include "platform/Application.h"
#include "platform/ApplicationInfo.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
  SetApplicationInfo(VornikpApplicationInfo());
  // Read before the widget toolkit starts, so that --help and --version
  // need no display.
  TCommandLine commandLine(kVornikpSummary);
  if (const auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;

  // Without a display the widget toolkit would abort with a message that
  // does not say what to do.
  if (const std::string message = VornikpNoDisplayMessage(argc > 0 ? argv[0] : "vornikp");
      !message.empty()) {
    std::fputs(message.c_str(), stderr);
    return 1;
  }
  TApplication application(argc, argv);
  return VornikpMain();
}
