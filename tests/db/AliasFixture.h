#pragma once
// A test of the alias reader in folders of its own: XDG_CONFIG_HOME and
// XDG_DATA_HOME name a temporary folder's config and data, VORNIK_ALIASES is
// unset, and all three are put back when the test ends.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/db/Alias.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"

namespace vornik_test {

class AliasFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    unsetenv("VORNIK_ALIASES");
  }
  std::filesystem::path ConfigFolder() const { return folder_ / "config" / "vornik"; }
  std::filesystem::path DataFolder() const { return folder_ / "data" / "vornik"; }
  // Writes the user's alias file.
  void WriteAliases(const std::string& text) {
    std::filesystem::create_directories(ConfigFolder());
    std::ofstream(ConfigFolder() / "aliases.ini") << text;
  }
  // What resolving the alias raises, or "".
  static std::string ErrorOf(const std::string& alias) {
    try {
      ResolveAlias(alias);
    } catch (const EDatabaseError& e) {
      return e.what();
    }
    return "";
  }
  // The names in the data folder, sorted.
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder(), ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempFolder folder_{"vornik-alias"};
  const SavedVariables saved_{"XDG_DATA_HOME", "XDG_CONFIG_HOME", "VORNIK_ALIASES"};
};

}  // namespace vornik_test
