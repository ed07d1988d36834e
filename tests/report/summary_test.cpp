#include "report/summary.hpp"

#include <gtest/gtest.h>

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
                                      std::string("old \"v1\"\\\t\r\n\x01\x7f\u009b\u00e9"));
  model::Trial seventh = model::new_trial(7);  // unevaluated, no events
  model::record_trial(r, seventh);
  model::Trial last = reboot_trial(100);
  last.events = {{780, model::EventKind::Reboot}, {1234567, model::EventKind::Associated}};
  model::record_trial(r, last);
  EXPECT_EQ(summary_text(r),
            "tavrik  /  hardware  /  target-b2\n"
            "30000 ms outage \u00b7 10000 ms deadline\n"
            "Previous build: \"old \\\"v1\\\"\\\\\\t\\r\\n\\u0001\\u007f\\u009b\u00e9\"\n"
            "\n"
            "Trial 07  Inconclusive  incomplete\n"
            "\n"
            "Trial 100  Fail  target_reboot\n"
            "  +   780 ms  Target restarted\n"
            "  +1234567 ms  Wi-Fi connected\n"
            "\n"
            "0 passed \u00b7 1 failed \u00b7 1 invalid \u00b7 98 unrun\n");
}

}  // namespace
}  // namespace tavrik::report
