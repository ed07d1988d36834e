#include "commands/compare.hpp"

#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::commands {
namespace {

TEST(CompareCommand, PrintsBothRunsAndExitsWithTheNewVerdict) {
  testing::TempDir dir;
  const std::string before =
      dir.write("a.json", testing::report_text(testing::complete_report({testing::timeout_trial(1)},
                                                                        "hardware", "target-a")) +
                              "\n");
  const std::string after =
      dir.write("b.json", testing::report_text(testing::complete_report(
                              {testing::passing_trial(1, 4100)}, "hardware", "target-b")) +
                              "\n");
  testing::CommandHarness h;
  EXPECT_EQ(compare({before, after}, h.context()).value(), 0);
  EXPECT_EQ(h.out.text(),
            "hardware \u00b7 30000 ms outage \u00b7 10000 ms deadline\n"
            "Before  \"target-a\" \u00b7 0 passed \u00b7 1 failed\n"
            "After   \"target-b\" \u00b7 1 passed \u00b7 0 failed \u00b7 slowest pass 4100 ms\n");
  testing::CommandHarness back;
  EXPECT_EQ(compare({after, before}, back.context(true)).value(), 1);
  EXPECT_TRUE(back.out.text().starts_with("{\"after\":{\"failed\":1,\"outcome\":\"fail\""))
      << back.out.text();
  EXPECT_EQ(h.err.text() + back.err.text(), "");
}

// A crafted report cannot reach the terminal with an 8-bit CSI through its quoted target.
TEST(CompareCommand, QuotedTargetsEscapeEveryControlCharacter) {
  testing::TempDir dir;
  const std::string path =
      dir.write("a.json", testing::report_text(testing::complete_report(
                              {testing::timeout_trial(1)}, "hardware", "t\u009b2J\x7f")) +
                              "\n");
  testing::CommandHarness h;
  EXPECT_EQ(compare({path, path}, h.context()).value(), 1);
  EXPECT_EQ(h.out.text(),
            "hardware \u00b7 30000 ms outage \u00b7 10000 ms deadline\n"
            "Before  \"t\\u009b2J\\u007f\" \u00b7 0 passed \u00b7 1 failed\n"
            "After   \"t\\u009b2J\\u007f\" \u00b7 0 passed \u00b7 1 failed\n");
}

TEST(CompareCommand, DifferentExperimentsAreRefused) {
  testing::TempDir dir;
  const std::string a = dir.write(
      "a.json", testing::report_text(testing::complete_report({testing::timeout_trial(1)})) + "\n");
  const std::string b =
      dir.write("b.json", testing::report_text(testing::complete_report({testing::timeout_trial(1)},
                                                                        "simulation", "fixed")) +
                              "\n");
  testing::CommandHarness h;
  auto result = compare({a, b}, h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Use identical cases, origins and CLI versions for comparison");
  EXPECT_EQ(h.out.text(), "");
}

}  // namespace
}  // namespace tavrik::commands
