// Entry point of every test program: widgets on Qt's offscreen platform,
// and the user's folders replaced by a fresh temporary folder, so that no
// test reads or writes the user's own settings or databases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/Application.h"
#include "tests/support/TempFolder.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The tests check the program's texts as written, in English, whatever
  // the language of the machine; the programs that they start inherit it.
  // A test program of translations names its language instead (the locale
  // need not be installed: the toolkit reads the language from these).
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
#ifdef VORNIK_TEST_LOCALE
  setenv("LANG", VORNIK_TEST_LOCALE, 1);
  setenv("LC_ALL", VORNIK_TEST_LOCALE, 1);
#else
  setenv("LANG", "C.UTF-8", 1);
#endif

  std::unique_ptr<vornik_test::TempFolder> root;
  try {
    root = std::make_unique<vornik_test::TempFolder>("vornik-test");
    vornik_test::UseUserFoldersIn(root->Path());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  unsetenv("VORNIK_ALIASES");

  ::testing::InitGoogleTest(&argc, argv);
  int status = 0;
  {
    TApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
