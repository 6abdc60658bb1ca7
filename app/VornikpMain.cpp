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

const char* VornikpNoDisplayMessage() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return "";
  return "vornikp: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
         "Run it under a virtual X server: xvfb-run -a scripts/run.sh\n"
         "(xvfb-run comes with the package xvfb).\n";
}
