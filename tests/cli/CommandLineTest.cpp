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
#include <string>
#include <vector>

#include "tests/db/TestDatabases.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vornik_test::ReadFile;

const std::string kProgram = VORNIKP_PROGRAM;  // the build's program, from CMake
const std::string kVersionLine = std::string("vornikp ") + VORNIK_VERSION + "\n";

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out, err;
};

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

const std::string kUsage = "Usage: " + kProgram + " [options] [ALIAS TABLE]\n";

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
     {kUsage, "-h, --help", "-v, --version", "--form <FILE>", "--new-form", "-o, --output <FILE>", "Table1",
      "TEST_DB", "vornikp(1)"},
     {}},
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
    {"NewFormWithoutArguments", {"--new-form"}, "", 2, "", {},
     {"vornikp: --new-form takes a database alias and a table, as in --new-form TEST_DB Table1.\n", kUsage}},
    {"NewFormWithOneArgument", {"--new-form", "TEST_DB"}, "", 2, "", {}, {"--new-form takes a database alias"}},
    {"ThreeArguments", {"--new-form", "A", "T", "X"}, "", 2, "", {}, {"vornikp: Unexpected argument 'X'.\n"}},
    {"FormAndNewForm", {"--form", "t.form", "--new-form", "A", "T"}, "", 2, "", {},
     {"vornikp: --form and --new-form do not go together.\n"}},
    {"OutputWithoutNewForm", {"--output", "t.form"}, "", 2, "", {}, {"vornikp: --output goes with --new-form.\n"}},
    {"ListWithoutNewForm", {"--list", "CODE"}, "", 2, "", {}, {"vornikp: --list goes with --new-form.\n"}},
    {"FormWithoutFile", {"--form"}, "", 2, "", {}, {"vornikp: Missing value after '--form'.\n"}},
    {"FormWithAnEmptyFile", {"--form="}, "", 2, "", {}, {"vornikp: --form needs a file name.\n"}},
    {"NoDisplay", {}, "", 1, "", {},
     {"vornikp: no display found", "xvfb-run -a " + kProgram + "\n"}},
    {"VersionToAFullDisk", {"--version"}, "", 1, "", {},
     {"vornikp: cannot write to standard output"}, true},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  }
  vornik_test::TempFolder folder_{"vornik-cli"};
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

// --new-form on a database of its own (an alias file in a temporary
// folder, which the child inherits), without a display.
class NewFormTest : public CommandLineTest {};

TEST_F(NewFormTest, WritesTheDesignOnceAndSaysWhyNot) {
  auto db = vornik_test::TestDatabase::Create(vornik_test::Engine::SQLite);
  ASSERT_NE(db, nullptr);
  db->Exec("CREATE TABLE Log (entry VARCHAR(40))");
  const fs::path out = folder_ / "out", err = folder_ / "err";
  const std::string design = (folder_ / "t.form").string();

  Outcome run = RunProgram({"--new-form", "TEST_DB", "Table1", "--output", design}, "", out, err);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string written = ReadFile(design);
  EXPECT_EQ(written.rfind("# A record editor for the table Table1 of the database alias TEST_DB", 0), 0u);
  EXPECT_NE(written.find("\nEditor: TTableEditor\n"), std::string::npos);
  EXPECT_NE(written.find("Text = \"1 Table1.SEQNUM I P MaxPlusOne\""), std::string::npos);

  // Once written, the file is not written over.
  run = RunProgram({"--new-form", "TEST_DB", "Table1", "-o", design}, "", out, err);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vornikp: cannot write " + design +
                         ": File exists (the design was not written; remove the file or name another)\n");
  EXPECT_EQ(ReadFile(design), written);

  run = RunProgram({"--new-form", "TEST_DB", "table1"}, "", out, err);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, written) << "standard output without --output";
  run = RunProgram({"--new-form", "TEST_DB", "Table1", "--list", "description"}, "", out, err);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Items = \"Display Table1.DESCRIPTION\", \"DataGroup 1\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("order by DESCRIPTION, SEQNUM"), std::string::npos) << run.out;

  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--new-form", "TEST_DB", "NoSuch"}, 1, "vornikp: Database alias 'TEST_DB' has no table NoSuch\n"},
      {{"--new-form", "NO_ALIAS", "Table1"}, 1, "NO_ALIAS"},
      {{"--new-form", "TEST_DB", "Table1", "-o", "/nonexistent-folder/t.form"}, 1,
       "vornikp: cannot write /nonexistent-folder/t.form: No such file or directory\n"},
      {{"--new-form", "TEST_DB", "Log"}, 0,
       "vornikp: The table Log has no primary key: the editor adds rows, but offers no Update and no Delete.\n"},
      {{"--new-form", "TEST_DB", "Table1", "--list", "NOTES"}, 1,
       "vornikp: The table Table1 has no column NOTES that the editor's boxes carry, so the list cannot show it.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    run = RunProgram(c.args, "", out, err);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.out.empty(), c.status != 0);
  }
}

}  // namespace
