#include "commands/plan.hpp"

#include <gtest/gtest.h>

#include "model/case_file.hpp"
#include "support/command_harness.hpp"
#include "support/process.hpp"

namespace tavrik::commands {
namespace {

TEST(PlanCommand, PrintsTheExampleOrTheGivenCase) {
  testing::CommandHarness yaml;
  ASSERT_EQ(plan({}, yaml.context()).value(), 0);
  EXPECT_EQ(yaml.out.text(), model::EXAMPLE_CASE);

  testing::TempDir dir;
  std::string given(model::EXAMPLE_CASE);
  given.replace(given.find("trials: 1"), 9, "trials: 7");
  const std::string path = dir.write("case.yaml", given);
  testing::CommandHarness json;
  ASSERT_EQ(plan({path}, json.context(true)).value(), 0);
  EXPECT_EQ(json.out.text(),
            "{\"deadline_ms\":10000,\"experiment\":\"wifi-recovery\",\"freshness\":"
            "\"sample-token-v1\",\"outage_ms\":30000,\"receiver\":\"local-mqtt\",\"trials\":7,"
            "\"version\":1}\n");
  EXPECT_EQ(yaml.err.text() + json.err.text(), "");
}

TEST(PlanCommand, RefusedCaseIsTheMessageAndPrintsNothing) {
  testing::TempDir dir;
  const std::string path = dir.write("case.yaml", "version: 2\n");
  testing::CommandHarness h;
  auto result = plan({path}, h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Invalid case: missing field `experiment`");
  EXPECT_EQ(h.out.text(), "");
}

}  // namespace
}  // namespace tavrik::commands
