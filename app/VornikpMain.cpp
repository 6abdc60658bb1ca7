/*
 * Turns each way of starting the program into a short sequence of calls. The two window modes
 * share one shape: a create function initializes the application, registers the sample database
 * and then creates forms, and a main function wraps it and the message loop in RunMainBlock. The
 * design writer runs no message loop and reports failure by throwing.
 */
#include "VornikpMain.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FormGenerator.h"
#include "Paramsql.h"
#include "SampleDatabase.h"
#include "TableEditor.h"
#include "Vornik.h"
#include "platform/Translate.h"

void VornikpCreateForms() {
  Application->Initialize();
  RegisterDefaultDatabase("TEST_DB", kSampleDatabaseScript);
  Application->CreateForm(Form2);
  Application->CreateForm(Form1);
}

int VornikpMain() {
  return RunMainBlock([] {
    VornikpCreateForms();
    Application->Run();
  });
}

void VornikpCreateEditor(const std::string& designFile) {
  Application->Initialize();
  RegisterDefaultDatabase("TEST_DB", kSampleDatabaseScript);
  RegisterDesignFile(designFile);
  Application->CreateForm(TableEditor, designFile);
}

int VornikpEditorMain(const std::string& designFile) {
  // The lambda holds designFile by reference, so it is only valid while this call is running.
  return RunMainBlock([&] {
    VornikpCreateEditor(designFile);
    Application->Run();
  });
}

void VornikpNewForm(const std::string& alias, const std::string& table, const std::string& output,
                    const std::string& listed) {
  RegisterDefaultDatabase("TEST_DB", kSampleDatabaseScript);
  // The design is complete in memory before any output is opened, so a failure here leaves no file
  // behind.
  const TGeneratedDesign design = GenerateEditorDesign(alias, table, listed);
  const char* program = "vornikp";
  if (output.empty()) {
    // Text can sit in the stdio buffer after fputs succeeds; the flush brings a full disk or
    // similar error out here, while it can still be reported.
    if (std::fputs(design.text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
      throw Exception(TrArgs(Tr("CommandLine", "cannot write to standard output: %1"), {std::strerror(errno)}));
  } else {
    // "x": a file that is there already is left as it is.
    std::FILE* file = std::fopen(output.c_str(), "wx");
    if (!file)
      throw Exception(TrArgs(errno == EEXIST ? Tr("VornikpMain", "cannot write %1: %2 (the design was not written; "
                                                                 "remove the file or name another)")
                                             : Tr("VornikpMain", "cannot write %1: %2"),
                             {output, std::strerror(errno)}));
    int error = std::fputs(design.text.c_str(), file) < 0 ? errno : 0;
    // Closing writes out what is still buffered, so it can fail after a good fputs. The file is
    // closed in either case, and the earlier error wins.
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) {
      // A partial file left here would make the next run fail with EEXIST, because of the "x"
      // mode. The errno value is already saved in error, so remove cannot change the message.
      std::remove(output.c_str());
      throw Exception(TrArgs(Tr("VornikpMain", "cannot write %1: %2"), {output, std::strerror(error)}));
    }
  }
  // Notes go to stderr, so redirected standard output holds the design alone.
  for (const std::string& note : design.notes) std::fprintf(stderr, "%s: %s\n", program, note.c_str());
}

TApplicationInfo VornikpApplicationInfo() {
  // VORNIK_VERSION comes from the version in the top-level project().
  return {"vornikp", "Vornik", VORNIK_VERSION, "vornikp"};
}

const char* const kVornikpSummary = TR_NOOP("VornikpMain",
    "Two record editors on the table Table1 of the database alias TEST_DB; with\n"
    "--form, the record editor of a design file; with --new-form, the design of a\n"
    "record editor for any table, written from its schema.\n"
    "The alias file, the environment and the exit status are described in vornikp(1).");

std::string VornikpNoDisplayMessage(const std::string& program) {
  // A variable set to the empty string counts as unset.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  // One non-empty variable is enough, and no connection is tried: DISPLAY=:99 passes even if no
  // server answers there. QT_QPA_PLATFORM counts because Qt platforms such as offscreen need no
  // display.
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return "";
  return TrArgs(Tr("VornikpMain", "vornikp: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                                  "Run it under a virtual X server: xvfb-run -a %1\n"
                                  "(xvfb-run comes with the package xvfb).\n"),
                {program});
}
