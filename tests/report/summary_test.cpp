#include "report/summary.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "report/report_json.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using testing::complete_report;
using testing::passing_trial;
using testing::reboot_trial;

TEST(Summary, DemoLikeReportLayout) {
  model::Report r = complete_report({passing_trial(1)}, "simulation", "fixed");
  r.trials[0].events = {{1420, model::EventKind::Associated},
                        {1910, model::EventKind::Stale},
                        {3200, model::EventKind::Fresh}};
  EXPECT_EQ(summary_text(r),
            "tavrik  /  simulation  /  fixed\n"
            "30000 ms outage \u00b7 10000 ms deadline\n"
            "\n"
            "Trial 01  Pass  fresh_sample\n"
            "  +  1420 ms  Wi-Fi connected\n"
            "  +  1910 ms  Ignored queued or duplicate reading\n"
            "  +  3200 ms  Fresh reading\n"
            "\n"
            "1 passed \u00b7 0 failed \u00b7 0 invalid \u00b7 0 unrun\n");
}

TEST(Summary, PreviousBuildNumberingPaddingAndEmptyTrials) {
  model::Report r = model::new_report(testing::example_case(100), "hardware", "target-b2",
                                      std::string("old \"v1\"\\\t\r\n\x01\x7f\u00e9"));
  model::Trial seventh = model::new_trial(7);  // unevaluated, no events
  model::record_trial(r, seventh);
  model::Trial last = reboot_trial(100);
  last.events = {{780, model::EventKind::Reboot}, {1234567, model::EventKind::Associated}};
  model::record_trial(r, last);
  EXPECT_EQ(summary_text(r),
            "tavrik  /  hardware  /  target-b2\n"
            "30000 ms outage \u00b7 10000 ms deadline\n"
            "Previous build: \"old \\\"v1\\\"\\\\\\t\\r\\n\\u0001\x7f\u00e9\"\n"
            "\n"
            "Trial 07  Inconclusive  incomplete\n"
            "\n"
            "Trial 100  Fail  target_reboot\n"
            "  +   780 ms  Target restarted\n"
            "  +1234567 ms  Wi-Fi connected\n"
            "\n"
            "0 passed \u00b7 1 failed \u00b7 1 invalid \u00b7 98 unrun\n");
}

TEST(Summary, QuotedTextEscapes) {
  const std::pair<std::string, std::string> rows[] = {
      {"", "\"\""},
      {"target-a1", "\"target-a1\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x1f", 2), "\"\\u0000\\u001f\""},
      {"/\x7f\u00b7", "\"/\x7f\u00b7\""},
  };
  for (const auto& [in, want] : rows) {
    EXPECT_EQ(quoted_text(in), want) << in;
  }
}

TEST(Summary, FinishReportSavesThenPrintsAndReturnsTheStoredOutcome) {
  // One inconclusive trial in a two-trial run: the verdict is inconclusive although the summary
  // prints normally.
  model::Report r = model::new_report(testing::example_case(2), "hardware", "target-a1", "old");
  model::Trial cut = model::new_trial(1);
  cut.reason = "tester_timeout";
  model::record_trial(r, cut);
  const std::string text = write_report_text(r).value();
  for (const bool json : {false, true}) {
    testing::TempDir dir;
    auto file = open_report_file((dir / "r.json").string());
    ASSERT_TRUE(file.ok()) << file.error();
    ::testing::internal::CaptureStdout();
    auto result = finish_report(r, std::move(file).value(), json);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), model::Outcome::Inconclusive);
    EXPECT_EQ(testing::read_file(dir / "r.json"), text + "\n");
    EXPECT_EQ(out, json ? text + "\n" : summary_text(r));
  }
  ::testing::internal::CaptureStdout();
  auto unsaved = finish_report(r, std::nullopt, false);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), summary_text(r));
  EXPECT_EQ(unsaved.value(), model::Outcome::Inconclusive);
}

TEST(Summary, FinishReportSaveFailurePrintsNothing) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::testing::internal::CaptureStdout();
  auto result = finish_report(complete_report({passing_trial(1)}), ReportFile{fd}, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Cannot save report: No space left on device (os error 28)");
  EXPECT_EQ(out, "");
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed on the failure path too
}

}  // namespace
}  // namespace tavrik::report
