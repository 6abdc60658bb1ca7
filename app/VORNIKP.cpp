// The program: two record editors on the sample table of TEST_DB.
#include <cstdio>

#include "VornikpMain.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  // Without a display the widget toolkit would abort with a message that
  // does not say what to do.
  if (const char* message = VornikpNoDisplayMessage(); *message) {
    std::fputs(message, stderr);
    return 2;
  }
  TApplication application(argc, argv);
  return VornikpMain();
}
