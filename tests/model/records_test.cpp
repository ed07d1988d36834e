#include "model/records.hpp"

#include <gtest/gtest.h>

#include "model/evaluate.hpp"

namespace tavrik::model {
namespace {

Case example_case(std::uint16_t trials = 1) {
  return Case{1, "wifi-recovery", 30000, 10000, trials, "local-mqtt", "sample-token-v1"};
}

Trial with_outcome(std::uint16_t n, Outcome o) {
  Trial t = new_trial(n);
  t.outcome = o;
  return t;
}

TEST(Records, NewReportStartsEmptyAndInconclusive) {
  Report r = new_report(example_case(3), ORIGIN_HARDWARE, "unknown", std::nullopt);
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(r.cli, "0.1.0-alpha.1");
  EXPECT_EQ(r.unrun, 3);
  EXPECT_EQ(r.passed + r.failed + r.invalid, 0);
  EXPECT_TRUE(r.trials.empty());
  EXPECT_EQ(r.outcome, Outcome::Inconclusive);
}

TEST(Records, NewTrialIsIncomplete) {
  Trial t = new_trial(7);
  EXPECT_EQ(t.trial, 7);
  EXPECT_EQ(t.reason, "incomplete");
  EXPECT_EQ(t.outcome, Outcome::Inconclusive);
  EXPECT_FALSE(t.observed_outage_ms || t.ack_ms || t.first_fresh_sample_ms);
  EXPECT_TRUE(t.events.empty());
}

TEST(Records, RecordTrialKeepsCountersAndVerdict) {
  struct Row {
    std::uint16_t case_trials;
    std::vector<Outcome> recorded;
    std::vector<Outcome> verdict_after_each;
    std::uint16_t passed, failed, invalid, unrun;
  };
  const Outcome P = Outcome::Pass, F = Outcome::Fail, I = Outcome::Inconclusive;
  const std::vector<Row> rows = {
      {3, {P, P, P}, {I, I, P}, 3, 0, 0, 0},
      {2, {P, F}, {I, F}, 1, 1, 0, 0},
      {3, {F, I}, {I, I}, 0, 1, 1, 1},
      {1, {I}, {I}, 0, 0, 1, 0},
  };
  for (const Row& row : rows) {
    Report r = new_report(example_case(row.case_trials), ORIGIN_SIMULATION, "fixed", std::nullopt);
    for (std::size_t i = 0; i < row.recorded.size(); ++i) {
      record_trial(r, with_outcome(static_cast<std::uint16_t>(i + 1), row.recorded[i]));
      EXPECT_EQ(r.outcome, row.verdict_after_each[i]) << "after trial " << i + 1;
    }
    EXPECT_EQ(r.passed, row.passed);
    EXPECT_EQ(r.failed, row.failed);
    EXPECT_EQ(r.invalid, row.invalid);
    EXPECT_EQ(r.unrun, row.unrun);
    EXPECT_EQ(r.trials.size(), row.recorded.size());
  }
}

TEST(Records, UnchangedNewTrialCountsAsInvalid) {
  Report r = new_report(example_case(1), ORIGIN_HARDWARE, "unknown", std::nullopt);
  record_trial(r, new_trial(7));
  EXPECT_EQ(r.invalid, 1);
  EXPECT_EQ(r.trials.at(0).reason, "incomplete");
  EXPECT_EQ(r.outcome, Outcome::Inconclusive);
}

TEST(Records, ReportVerdictRule) {
  EXPECT_EQ(report_outcome(0, 0, 0), Outcome::Pass);
  EXPECT_EQ(report_outcome(2, 0, 0), Outcome::Fail);
  EXPECT_EQ(report_outcome(2, 1, 0), Outcome::Inconclusive);
  EXPECT_EQ(report_outcome(0, 0, 1), Outcome::Inconclusive);
}

TEST(Records, SpellingsRoundTrip) {
  for (Outcome o : {Outcome::Pass, Outcome::Fail, Outcome::Inconclusive}) {
    EXPECT_EQ(outcome_from_text(outcome_text(o)), o);
  }
  for (EventKind k :
       {EventKind::Associated, EventKind::Stale, EventKind::Fresh, EventKind::Reboot}) {
    EXPECT_EQ(event_kind_from_text(event_kind_text(k)), k);
  }
  EXPECT_FALSE(outcome_from_text("Pass"));
  EXPECT_FALSE(event_kind_from_text("Fresh"));
}

}  // namespace
}  // namespace tavrik::model
