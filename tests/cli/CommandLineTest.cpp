// The program's command line, run on the real program as a child process:
// what goes to standard output and standard error, and the exit status.
// No case needs a display; the child inherits the temporary XDG folders
// that the test program's main sets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = VORNIKP_PROGRAM;  // the build's program, from CMake
const std::string kVersionLine = std::string("vornikp ") + VORNIK_VERSION + "\n";

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out, err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with `args` and the environment variable `display`
// ("NAME=value", or empty for none) in place of any display; standard
// output goes to `stdoutPath`.
Outcome RunProgram(const std::vector<std::string>& args, const std::string& display,
               const fs::path& stdoutPath, const fs::path& stderrPath) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    if (!display.empty()) putenv(const_cast<char*>(display.c_str()));
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.err = ReadFile(stderrPath);
  if (stdoutPath != "/dev/full") run.out = ReadFile(stdoutPath);
  return run;
}

const std::string kUsage = "Usage: " + kProgram + " [options]\n";

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  std::string display;  // "NAME=value" or empty: no display at all
  int status;
  std::string out;                  // the whole of standard output
  std::vector<std::string> outHas;  // or parts of it
  std::vector<std::string> errHas;  // parts of standard error; none: it stays empty
  bool stdoutFull = false;          // standard output is /dev/full
};

std::ostream& operator<<(std::ostream& os, const CommandLineCase& c) { return os << c.name; }

const std::vector<CommandLineCase> kCases = {
    {"Help", {"--help"}, "", 0, "",
     {kUsage, "-h, --help", "-v, --version", "Table1", "TEST_DB", "vornikp(1)"}, {}},
    {"ShortHelp", {"-h"}, "", 0, "", {kUsage, "--version"}, {}},
    // A display that cannot be reached would abort the toolkit: it is not
    // started for the help.
    {"HelpWithAnUnreachableDisplay", {"--help"}, "DISPLAY=:no-such-display", 0, "", {kUsage}, {}},
    {"Version", {"--version"}, "", 0, kVersionLine, {}, {}},
    {"ShortVersion", {"-v"}, "", 0, kVersionLine, {}, {}},
    {"UnknownOption", {"--bogus"}, "", 2, "", {}, {"vornikp: Unknown option 'bogus'.\n", kUsage}},
    {"UnknownShortOption", {"-x"}, "", 2, "", {}, {"vornikp: Unknown option 'x'.\n", kUsage}},
    {"Argument", {"extra"}, "", 2, "", {}, {"vornikp: Unexpected argument 'extra'.\n", kUsage}},
    {"ValueForASwitch", {"--version=2"}, "", 2, "", {},
     {"vornikp: Unexpected value after '--version'.\n", kUsage}},
    {"FaultBeatsHelp", {"--help", "--bogus"}, "", 2, "", {}, {"Unknown option 'bogus'", kUsage}},
    {"NoDisplay", {}, "", 1, "", {},
     {"vornikp: no display found", "xvfb-run -a " + kProgram + "\n"}},
    {"VersionToAFullDisk", {"--version"}, "", 1, "", {},
     {"vornikp: cannot write to standard output"}, true},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    std::string pattern = (fs::temp_directory_path() / "vornik-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

TEST_P(CommandLineTest, OutputAndExitStatus) {
  const CommandLineCase& c = GetParam();
  const Outcome run = RunProgram(c.args, c.display, c.stdoutFull ? "/dev/full" : folder_ / "out",
                             folder_ / "err");
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.outHas.empty()) {
    EXPECT_EQ(run.out, c.out);
  }
  for (const std::string& part : c.outHas)
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
  if (c.errHas.empty()) {
    EXPECT_EQ(run.err, "");
  }
  for (const std::string& part : c.errHas)
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
  // Reading the command line leaves the user's folders alone.
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(fs::exists(fs::path(data) / "vornik"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
