#include "commands/demo.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/command_harness.hpp"
#include "support/process.hpp"

namespace tavrik::commands {
namespace {

TEST(DemoCommand, RebootSummaryAndItsVerdict) {
  testing::CommandHarness h;
  cli::Demo options;
  options.scenario = cli::Scenario::Reboot;
  EXPECT_EQ(demo(options, h.context()).value(), 1);
  EXPECT_EQ(h.out.text(),
            "tavrik  /  simulation  /  reboot\n"
            "30000 ms outage \u00b7 10000 ms deadline\n"
            "\n"
            "Trial 01  Fail  target_reboot\n"
            "  +   780 ms  Target restarted\n"
            "  +  2410 ms  Wi-Fi connected\n"
            "\n"
            "0 passed \u00b7 1 failed \u00b7 0 invalid \u00b7 0 unrun\n");
  EXPECT_EQ(h.err.text(), "");
  EXPECT_TRUE(h.bench.opened.empty());
}

TEST(DemoCommand, SavedFileHoldsWhatJsonModePrints) {
  testing::TempDir dir;
  testing::CommandHarness h;
  cli::Demo options;
  options.save = (dir / "r.json").string();
  EXPECT_EQ(demo(options, h.context(true)).value(), 0);
  EXPECT_EQ(testing::read_file(dir / "r.json"), h.out.text());
  EXPECT_TRUE(h.out.text().starts_with("{\n  \"version\": 1,\n"));
}

TEST(DemoCommand, DeadlineOutOfRangeCreatesNothing) {
  testing::TempDir dir;
  testing::CommandHarness h;
  cli::Demo options;
  options.deadline_ms = 999;
  options.save = (dir / "r.json").string();
  auto result = demo(options, h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(
      result.error(),
      "Expected 1000\u2013120000 ms outage, 1000\u201360000 ms deadline and 1\u2013100 trials");
  EXPECT_EQ(h.out.text(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "r.json"));
}

}  // namespace
}  // namespace tavrik::commands
