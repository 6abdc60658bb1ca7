// A fault that ends the main block is reported twice with the same text:
// in the error box and, for a terminal or a session log, on standard error.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/Application.h"
#include "platform/Testing.h"

namespace {

struct ReportCase {
  const char* name;
  std::function<void()> block;
  std::string text;  // of the box and of the line on standard error
};

class StartUpReportTest : public ::testing::TestWithParam<ReportCase> {
 protected:
  Testing::DialogRecorder boxes;
};

TEST_P(StartUpReportTest, BoxAndStandardErrorSayTheSame) {
  const ReportCase& c = GetParam();
  ::testing::internal::CaptureStderr();
  const int code = RunMainBlock(c.block);
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(code, 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(boxes.boxes[0].text, c.text);
  // One line: the program's name, then the box's text.
  const std::string tail = ": " + c.text + "\n";
  ASSERT_GT(err.size(), tail.size()) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StartUpReportTest,
    ::testing::Values(
        ReportCase{"Exception", [] { throw std::runtime_error("Database alias 'TEST_DB': gone"); },
                   "Database alias 'TEST_DB': gone"},
        ReportCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory"},
        ReportCase{"NotAnException", [] { throw 42; }, "Unknown error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainBlockTest, NothingOnStandardErrorWhenTheBlockEnds) {
  Testing::DialogRecorder boxes;
  Application->SetExitCode(0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunMainBlock([] {}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
