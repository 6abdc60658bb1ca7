// Replays the fuzz corpus and every input that fuzzing found a fault with
// (fuzz/corpus, fuzz/regressions) through the fuzz targets' own entry
// points: each must load cleanly or be refused with the library's own
// message, never crash, trip a sanitizer or escape with another exception.
// fuzz/regressions/KNOWN lists the inputs whose fault is not fixed yet:
// they are skipped, with the fault named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFuzz = fs::path(VORNIK_SOURCE_DIR) / "fuzz";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// KNOWN: "<folder>/<file> <what the fault is>" per line; "#" starts a comment.
std::map<std::string, std::string> Known() {
  std::map<std::string, std::string> known;
  std::ifstream in(kFuzz / "regressions" / "KNOWN");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    known[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return known;
}

struct Input {
  std::string kind;  // "design" or "alias"
  fs::path path;
  std::string key;   // "regressions/design/crash-1" and the like
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  for (const char* set : {"corpus", "regressions"})
    for (const char* kind : {"design", "alias"}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(kFuzz / set / kind, ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
          inputs.push_back({kind, entry.path(), std::string(set) + "/" + kind + "/" +
                                                    entry.path().filename().string()});
    }
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.key < b.key; });
  return inputs;
}

FuzzHarness::Result Feed(const std::string& kind, const std::string& text) {
  return kind == "design" ? FuzzHarness::LoadDesign(text) : FuzzHarness::ResolveAliasText(text);
}

void PrepareHarness() {
  int argc = 1;
  static char name[] = "regression_tests";
  static char* args[] = {name, nullptr};
  char** argv = args;
  FuzzHarness::Prepare(&argc, &argv);
}

class Replay : public ::testing::TestWithParam<Input> {
 protected:
  static void SetUpTestSuite() { PrepareHarness(); }
};

TEST_P(Replay, LoadsOrIsRefusedCleanly) {
  const Input& input = GetParam();
  const auto known = Known();
  if (auto it = known.find(input.key); it != known.end())
    GTEST_SKIP() << input.key << ": known fault, not fixed yet: " << it->second;
  try {
    const FuzzHarness::Result result = Feed(input.kind, ReadAll(input.path));
    // A refusal says what is wrong; the library never refuses in silence.
    if (result.outcome == FuzzHarness::Outcome::Refused) {
      EXPECT_FALSE(result.message.empty()) << input.key;
    }
  } catch (const std::exception& e) {
    FAIL() << input.key << ": escaped with an exception that is not the library's: " << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(Inputs()), [](const auto& info) {
  std::string name = info.param.key;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

class Harness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PrepareHarness(); }
};

// The harness itself: the seeds that stand for a working design and alias
// file get through, so that the replay above is not refusing everything.
TEST_F(Harness, TakesTheWorkingSeedsAndRefusesBrokenOnes) {
  const auto design = FuzzHarness::LoadDesign(ReadAll(kFuzz / "corpus/design/table-editor.form"));
  EXPECT_EQ(design.outcome, FuzzHarness::Outcome::Loaded) << design.message;
  EXPECT_EQ(design.message, "");  // no box: the list query opened on the sample database
  const auto sample = FuzzHarness::LoadDesign(ReadAll(kFuzz / "corpus/design/paramsql.form"));
  EXPECT_EQ(sample.outcome, FuzzHarness::Outcome::Loaded) << sample.message;
  const auto alias = FuzzHarness::ResolveAliasText(ReadAll(kFuzz / "corpus/alias/sqlite.ini"));
  EXPECT_EQ(alias.outcome, FuzzHarness::Outcome::Loaded) << alias.message;

  const auto noForm = FuzzHarness::LoadDesign("Editor: TTableEditor\n  Caption = 1\n");
  EXPECT_EQ(noForm.outcome, FuzzHarness::Outcome::Refused);
  EXPECT_NE(noForm.message.find("line 2"), std::string::npos) << noForm.message;
  const auto noDriver = FuzzHarness::ResolveAliasText("[TEST_DB]\ndatabase = x\n");
  EXPECT_EQ(noDriver.outcome, FuzzHarness::Outcome::Refused);
  EXPECT_NE(noDriver.message.find("no driver"), std::string::npos) << noDriver.message;
}

// Every entry of KNOWN names an input that is there, so that the list
// empties as the faults are fixed and their inputs replayed.
TEST(ReplayKnown, NamesOnlyInputsThatAreThere) {
  for (const auto& [name, fault] : Known()) {
    EXPECT_TRUE(fs::is_regular_file(kFuzz / name)) << "KNOWN names " << name << ", which is not there";
    EXPECT_FALSE(fault.empty()) << "KNOWN gives no fault for " << name;
  }
}

}  // namespace
