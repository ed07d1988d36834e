#include "report/compare.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "model/evaluate.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using model::EventKind;
using model::Outcome;
using model::Report;
using testing::complete_report;
using testing::INCOMPLETE;
using testing::mixed_report;
using testing::passing_trial;
using testing::reboot_trial;
using testing::TIMELINE;
using testing::timeout_trial;
using testing::TOTALS;
using testing::VERDICT;

std::vector<model::Event> steady_events(std::size_t count, std::uint32_t fresh_at) {
  std::vector<model::Event> events(count, model::Event{1000, EventKind::Stale});
  events.back() = {fresh_at, EventKind::Fresh};
  return events;
}

TEST(SummarizeForCompare, ConsistentReports) {
  auto mixed = summarize_for_compare(mixed_report());
  ASSERT_TRUE(mixed.ok()) << mixed.error();
  EXPECT_EQ(mixed.value(), (RunSummary{"target-a1", Outcome::Fail, 2, 1, 4100}));

  auto passes = summarize_for_compare(
      complete_report({passing_trial(1, 5000), passing_trial(2, 5000), passing_trial(3, 900)}));
  ASSERT_TRUE(passes.ok()) << passes.error();
  EXPECT_EQ(passes.value(), (RunSummary{"target-a1", Outcome::Pass, 3, 0, 5000}));

  auto failures = summarize_for_compare(complete_report({timeout_trial(1), reboot_trial(2)}));
  ASSERT_TRUE(failures.ok()) << failures.error();
  EXPECT_EQ(failures.value(), (RunSummary{"target-a1", Outcome::Fail, 0, 2, std::nullopt}));
}

TEST(SummarizeForCompare, RefusesReportsThatDoNotHoldUp) {
  struct Row {
    const char* name;
    std::function<void(Report&)> forge;
    std::string want;
  };
  const Row rows[] = {
      {"a trial missing", [](Report& r) { r.trials.pop_back(); }, INCOMPLETE},
      {"a trial too many", [](Report& r) { r.trials.push_back(passing_trial(4)); }, INCOMPLETE},
      {"invalid counted", [](Report& r) { r.invalid = 1; }, INCOMPLETE},
      {"unrun counted", [](Report& r) { r.unrun = 1; }, INCOMPLETE},
      {"numbering", [](Report& r) { r.trials[1].trial = 3; }, TIMELINE},
      {"numbering from 0", [](Report& r) { r.trials[0].trial = 0; }, TIMELINE},
      {"257 events", [](Report& r) { r.trials[0].events = steady_events(257, 3200); }, TIMELINE},
      {"event after the deadline",
       [](Report& r) {
         r.trials[1].events.push_back({10001, EventKind::Stale});
       },
       TIMELINE},
      {"decreasing times",
       [](Report& r) {
         r.trials[1].events = {{1910, EventKind::Stale}, {1420, EventKind::Stale}};
       },
       TIMELINE},
      {"timeline checked on a restart trial too",
       [](Report& r) {
         r.trials[1] = reboot_trial(2);
         r.trials[1].events[1].at_ms = 700;
       },
       TIMELINE},
      {"flipped pass with totals adjusted",
       [](Report& r) {
         r.trials[0].outcome = Outcome::Fail;
         r.passed = 1;
         r.failed = 2;
       },
       VERDICT},
      {"wrong reason", [](Report& r) { r.trials[1].reason = "fresh_sample"; }, VERDICT},
      {"wrong first fresh reading", [](Report& r) { r.trials[0].first_fresh_sample_ms = 3100; },
       VERDICT},
      {"first fresh reading dropped", [](Report& r) { r.trials[0].first_fresh_sample_ms.reset(); },
       VERDICT},
      {"re-judged inconclusive", [](Report& r) { r.trials[1].ack_ms = 501; }, VERDICT},
      {"stored inconclusive that re-judges the same",
       [](Report& r) {
         r.trials[1].ack_ms.reset();
         r.trials[1].outcome = Outcome::Inconclusive;
         r.trials[1].reason = "marker_not_confirmed";
       },
       VERDICT},
      {"restart reason on a pass", [](Report& r) { r.trials[0].reason = "target_reboot"; },
       VERDICT},
      {"first offending trial decides",
       [](Report& r) {
         r.trials[0].reason = "fresh_sample_timeout";
         r.trials[2].trial = 9;
       },
       VERDICT},
      {"all passed but outcome fail",
       [](Report& r) {
         r = complete_report({passing_trial(1), passing_trial(2), passing_trial(3)});
         r.outcome = Outcome::Fail;
       },
       TOTALS},
      {"passed count forged",
       [](Report& r) {
         r.passed = 3;
         r.failed = 0;
       },
       TOTALS},
      {"outcome pass with a failure", [](Report& r) { r.outcome = Outcome::Pass; }, TOTALS},
      {"failed count forged", [](Report& r) { r.failed = 0; }, TOTALS},
  };
  for (const auto& row : rows) {
    Report r = mixed_report();
    row.forge(r);
    auto summary = summarize_for_compare(r);
    ASSERT_FALSE(summary.ok()) << row.name;
    EXPECT_EQ(summary.error(), row.want) << row.name;
  }
}

TEST(SummarizeForCompare, AcceptsTheEdgesOfTheTimeline) {
  Report r = mixed_report();
  r.trials[0].events = steady_events(256, 10000);  // 256 events, the last at the deadline
  r.trials[0].first_fresh_sample_ms = 10000;
  r.trials[1].events = {{1420, EventKind::Stale}, {1420, EventKind::Stale}};  // equal times
  auto summary = summarize_for_compare(r);
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_EQ(summary->slowest_pass_ms, 10000u);
}

TEST(SummarizeForCompare, StoredRestartStandsWithoutReEvaluation) {
  Report r = mixed_report();
  model::Trial odd = model::new_trial(2);  // no reboot event, nothing measured
  odd.outcome = Outcome::Fail;
  odd.reason = "target_reboot";
  odd.first_fresh_sample_ms = 42;
  odd.events = {{100, EventKind::Fresh}};
  r.trials[1] = odd;
  auto summary = summarize_for_compare(r);
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_EQ(summary.value(), (RunSummary{"target-a1", Outcome::Fail, 2, 1, 4100}));
}

}  // namespace
}  // namespace tavrik::report
