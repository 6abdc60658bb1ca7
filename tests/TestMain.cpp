// Entry point of every test program: widgets on Qt's offscreen platform,
// and the user's folders replaced by a fresh temporary folder, so that no
// test reads or writes the user's own settings or databases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  std::string pattern = (std::filesystem::temp_directory_path() / "vornik-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::filesystem::path root(pattern);
  for (const char* sub : {"config", "data", "runtime"}) std::filesystem::create_directory(root / sub);
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  unsetenv("VORNIK_ALIASES");

  ::testing::InitGoogleTest(&argc, argv);
  int status = 0;
  {
    TApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
