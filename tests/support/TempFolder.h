#pragma once
// Temporary folders for tests and benchmarks, so that none of them reads or
// writes the user's own folders:
//
//   vornik_test::TempFolder folder("vornik-cli");  // <temp>/vornik-cli-XXXXXX
//   std::ofstream(folder / "aliases.ini") << ...;
//   // removed with all it holds when `folder` goes out of scope
//
//   vornik_test::UseUserFoldersIn(folder.Path());
//   // XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR now name its
//   // folders config, data and runtime
//
// <temp> is the system's temporary folder (TMPDIR, else /tmp). The
// constructor throws std::runtime_error when the folder cannot be made.

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace vornik_test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "vornik-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty() || kept_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(TempFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), kept_(other.kept_) {}
  TempFolder& operator=(TempFolder&& other) noexcept {
    if (this != &other) {
      TempFolder old(std::move(*this));
      path_ = std::exchange(other.path_, {});
      kept_ = other.kept_;
    }
    return *this;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string String() const { return path_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Leaves the folder and what it holds in place (to look at after a run).
  void Keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// Makes the folders config, data and runtime in `root`, the last one the
// owner's alone, as a runtime folder must be.
inline void MakeUserFolders(const std::filesystem::path& root) {
  for (const char* sub : {"config", "data", "runtime"}) std::filesystem::create_directories(root / sub);
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

// Makes the user folders in `root` and points XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR at them, for this process and the
// programs that it starts.
inline void UseUserFoldersIn(const std::filesystem::path& root) {
  MakeUserFolders(root);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
}

}  // namespace vornik_test
