#include "VornikpMain.h"

#include <cstdlib>

#include "Paramsql.h"
#include "SampleDatabase.h"
#include "Vornik.h"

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

TApplicationInfo VornikpApplicationInfo() {
  // VORNIK_VERSION comes from the version in the top-level project().
  return {"vornikp", "Vornik", VORNIK_VERSION, "vornikp"};
}

const char* const kVornikpSummary =
    "Two record editors on the table Table1 of the database alias TEST_DB.\n"
    "The alias file, the environment and the exit status are described in vornikp(1).";

std::string VornikpNoDisplayMessage(const std::string& program) {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return "";
  return "vornikp: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
         "Run it under a virtual X server: xvfb-run -a " + program + "\n"
         "(xvfb-run comes with the package xvfb).\n";
}
