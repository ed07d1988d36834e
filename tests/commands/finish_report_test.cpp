#include "commands/finish_report.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "report/report_json.hpp"
#include "report/summary.hpp"
#include "support/command_harness.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::commands {
namespace {

using report::open_report_file;
using report::ReportFile;
using report::summary_text;
using report::write_report_text;
using testing::complete_report;
using testing::passing_trial;

TEST(FinishReport, SavesThenPrintsAndReturnsTheStoredVerdict) {
  // One inconclusive trial in a two-trial run: the verdict is inconclusive although the summary
  // prints normally.
  model::Report r = model::new_report(testing::example_case(2), "hardware", "target-a1", "old");
  model::Trial cut = model::new_trial(1);
  cut.reason = "tester_timeout";
  model::record_trial(r, cut);
  const std::string text = write_report_text(r);
  for (const bool json : {false, true}) {
    testing::TempDir dir;
    testing::CommandHarness h;
    auto file = open_report_file((dir / "r.json").string());
    ASSERT_TRUE(file.ok()) << file.error();
    auto result = finish_report(r, std::move(file).value(), h.context(json));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), 2);
    EXPECT_EQ(testing::read_file(dir / "r.json"), text + "\n");
    EXPECT_EQ(h.out.text(), json ? text + "\n" : summary_text(r));
    EXPECT_EQ(h.err.text(), "");
  }
  testing::CommandHarness h;
  auto unsaved = finish_report(r, std::nullopt, h.context());
  EXPECT_EQ(h.out.text(), summary_text(r));
  EXPECT_EQ(unsaved.value(), 2);
}

TEST(FinishReport, SaveFailurePrintsNothing) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  testing::CommandHarness h;
  auto result = finish_report(complete_report({passing_trial(1)}), ReportFile{fd}, h.context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Cannot save report: No space left on device (os error 28)");
  EXPECT_EQ(h.out.text(), "");
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed on the failure path too
}

}  // namespace
}  // namespace tavrik::commands
