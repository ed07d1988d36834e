#include "report/evidence.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "model/evaluate.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using model::EventKind;
using model::Outcome;
using model::Report;
using testing::cut_short_run;
using testing::passing_trial;
using testing::TIMELINE;
using testing::timeout_trial;
using testing::TOTALS;
using testing::VERDICT;

TEST(CheckEvidence, ARunAsRecordedKeepsItsBenchFailureAndUnrunTrials) {
  auto tally = check_evidence(cut_short_run(), Completeness::AsRecorded);
  ASSERT_TRUE(tally.ok()) << tally.error();
  EXPECT_EQ(tally.value(), (EvidenceTally{1, 1, 1, 1, 3200}));
  // The same run is no complete run.
  auto complete = check_evidence(cut_short_run(), Completeness::Complete);
  ASSERT_FALSE(complete.ok());
  EXPECT_EQ(complete.error(), "Cannot compare an incomplete run");

  // A setup failure: trial 1 unevaluated with its bench code, everything else unrun. A restart
  // seen during the setup is such a code too.
  for (const char* code : {"port_unavailable", "target_reboot"}) {
    Report setup = model::new_report(testing::example_case(5), "hardware", "unknown", std::nullopt);
    model::Trial first = model::new_trial(1);
    first.reason = code;
    model::record_trial(setup, first);
    auto setup_tally = check_evidence(setup, Completeness::AsRecorded);
    ASSERT_TRUE(setup_tally.ok()) << code << ": " << setup_tally.error();
    EXPECT_EQ(setup_tally.value(), (EvidenceTally{0, 0, 1, 4, std::nullopt})) << code;
  }

  // An evaluated inconclusive trial stands when its evidence gives the same verdict.
  Report unconfirmed = cut_short_run();
  unconfirmed.trials[2] = passing_trial(3);
  unconfirmed.trials[2].ack_ms.reset();
  model::evaluate_trial(unconfirmed.trials[2], unconfirmed.case_);
  ASSERT_EQ(unconfirmed.trials[2].reason, "marker_not_confirmed");
  EXPECT_TRUE(check_evidence(unconfirmed, Completeness::AsRecorded).ok());

  // A restart holds either reading it can have: none (the engine's identity check) or its
  // events' first fresh one (the evaluation).
  for (const std::optional<std::uint32_t> reading : {std::optional<std::uint32_t>{}, {2500}}) {
    Report restart = cut_short_run();
    restart.trials[1] = testing::reboot_trial(2);
    restart.trials[1].events.push_back({2500, EventKind::Fresh});
    restart.trials[1].events.push_back({2600, EventKind::Fresh});
    restart.trials[1].first_fresh_sample_ms = reading;
    EXPECT_TRUE(check_evidence(restart, Completeness::AsRecorded).ok()) << reading.has_value();
  }
}

// compare stays as it is: a complete run's restart is taken as stored, reading and all.
TEST(CheckEvidence, CompareTakesARestartAsStored) {
  Report r = testing::complete_report({passing_trial(1), testing::reboot_trial(2)});
  r.trials[1].first_fresh_sample_ms = 4294967295;
  EXPECT_TRUE(check_evidence(r, Completeness::Complete).ok());
  auto exported = check_evidence(r, Completeness::AsRecorded);
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error(), VERDICT);
}

// What compare refuses in a complete run, told for a person: an inconclusive verdict its
// evidence agrees with is still no pass or fail, and a reason that is no code is quoted.
TEST(CheckEvidence, HintsForACompleteRunSayWhatDidNotHold) {
  Report unconfirmed = testing::complete_report({passing_trial(1)});
  unconfirmed.trials[0].ack_ms.reset();
  model::evaluate_trial(unconfirmed.trials[0], unconfirmed.case_);
  auto refused = check_evidence(unconfirmed, Completeness::Complete);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), VERDICT);
  EXPECT_EQ(refused.error().hint,
            "trial 1 is inconclusive (marker_not_confirmed), and a complete run has every trial "
            "passed or failed");

  Report forged = testing::complete_report({passing_trial(1)});
  forged.trials[0].reason = "fresh_sample), its events give pass (fresh_sample";
  auto quoted = check_evidence(forged, Completeness::Complete);
  ASSERT_FALSE(quoted.ok());
  EXPECT_EQ(quoted.error().hint,
            "trial 1 says pass (\"fresh_sample), its events give pass (fresh_sample\"), its "
            "events give pass (fresh_sample)");
}

TEST(CheckEvidence, ARunAsRecordedIsStillRefusedWhenItDoesNotHoldUp) {
  struct Row {
    const char* name;
    std::function<void(Report&)> forge;
    std::string want;
    std::string hint;  // what it says for a person, without the file
  };
  const Row rows[] = {
      {"bench failure's timeline", [](Report& r) { r.trials[2].events[0].at_ms = 10001; }, TIMELINE,
       "trial 3 has an event at 10001 ms, after the 10000 ms deadline"},
      {"numbering", [](Report& r) { r.trials[2].trial = 4; }, TIMELINE,
       "the trial at position 3 is numbered 4"},
      {"a pass demoted to an evaluation's inconclusive",
       [](Report& r) {
         r.trials[0].outcome = Outcome::Inconclusive;
         r.trials[0].reason = "marker_not_confirmed";
         r.passed = 0;
         r.invalid = 2;
       },
       VERDICT,
       "trial 1 says inconclusive (marker_not_confirmed), its events give pass (fresh_sample)"},
      {"an inconclusive trial called a pass",
       [](Report& r) {
         r.trials[2].outcome = Outcome::Pass;
         r.invalid = 0;
         r.passed = 2;
       },
       VERDICT,
       "trial 3 says pass (tester_timeout), its events give inconclusive (marker_not_confirmed)"},
      {"a timeout turned inconclusive with its own reason",
       [](Report& r) {
         r.trials[1].outcome = Outcome::Inconclusive;
         r.failed = 0;
         r.invalid = 2;
       },
       VERDICT,
       "trial 2 says inconclusive (fresh_sample_timeout), its events give fail "
       "(fresh_sample_timeout)"},
      {"unrun forged", [](Report& r) { r.unrun = 0; }, TOTALS,
       "it says 1 passed · 1 failed · 1 invalid · 0 unrun, its trials give 1 passed · 1 failed · 1 "
       "invalid · 1 unrun"},
      {"invalid forged", [](Report& r) { r.invalid = 0; }, TOTALS,
       "it says 1 passed · 1 failed · 0 invalid · 1 unrun, its trials give 1 passed · 1 failed · 1 "
       "invalid · 1 unrun"},
      {"failed forged", [](Report& r) { r.failed = 0; }, TOTALS,
       "it says 1 passed · 0 failed · 1 invalid · 1 unrun, its trials give 1 passed · 1 failed · 1 "
       "invalid · 1 unrun"},
      {"outcome forged", [](Report& r) { r.outcome = Outcome::Fail; }, TOTALS,
       "it says fail, its trials give inconclusive"},
      // Nothing unverified is shown as measured: a trial the engine never evaluated has no first
      // fresh reading, whatever its events hold.
      {"a bench failure with a reading",
       [](Report& r) { r.trials[2].first_fresh_sample_ms = 1420; }, VERDICT,
       "trial 3 says inconclusive (tester_timeout, first fresh reading 1420 ms), a reading only a "
       "judged trial has"},
      {"a cancelled trial with a reading past its only fresh event",
       [](Report& r) {
         r.trials[2].reason = "cancelled";
         r.trials[2].events.push_back({3200, EventKind::Fresh});
         r.trials[2].first_fresh_sample_ms = 4294967295;
       },
       VERDICT,
       "trial 3 says inconclusive (cancelled, first fresh reading 4294967295 ms), a reading only a "
       "judged trial has"},
      {"a cancelled trial with its fresh event's reading",
       [](Report& r) {
         r.trials[2].reason = "cancelled";
         r.trials[2].events.push_back({3200, EventKind::Fresh});
         r.trials[2].first_fresh_sample_ms = 3200;
       },
       VERDICT,
       "trial 3 says inconclusive (cancelled, first fresh reading 3200 ms), a reading only a "
       "judged trial has"},
      {"an unfinished trial with a reading",
       [](Report& r) {
         r.trials[2].reason = "incomplete";
         r.trials[2].first_fresh_sample_ms = 0;
       },
       VERDICT,
       "trial 3 says inconclusive (incomplete, first fresh reading 0 ms), a reading only a judged "
       "trial has"},
      {"a restart with a reading no event gives",
       [](Report& r) {
         r.trials[1] = testing::reboot_trial(2);
         r.trials[1].first_fresh_sample_ms = 9000;
       },
       VERDICT,
       "trial 2 says fail (target_reboot, first fresh reading 9000 ms); a restart has none"},
      {"a restart with a reading other than its fresh event's",
       [](Report& r) {
         r.trials[1] = testing::reboot_trial(2);
         r.trials[1].events.push_back({2500, EventKind::Fresh});
         r.trials[1].first_fresh_sample_ms = 2501;
       },
       VERDICT,
       "trial 2 says fail (target_reboot, first fresh reading 2501 ms); a restart has none or its "
       "events' first, 2500 ms"},
      {"an evaluated pass with a forged reading",
       [](Report& r) { r.trials[0].first_fresh_sample_ms = 3100; }, VERDICT,
       "trial 1 says pass (fresh_sample, first fresh reading 3100 ms), its events give pass "
       "(fresh_sample, first fresh reading 3200 ms)"},
      {"more trials than the case",
       [](Report& r) {
         r.case_.trials = 2;
         r.unrun = 0;
       },
       TOTALS, "3 trials recorded for a case of 2"},
  };
  for (const auto& row : rows) {
    Report r = cut_short_run();
    row.forge(r);
    auto tally = check_evidence(r, Completeness::AsRecorded);
    ASSERT_FALSE(tally.ok()) << row.name;
    EXPECT_EQ(tally.error(), row.want) << row.name;
    EXPECT_EQ(tally.error().hint, row.hint) << row.name;
  }
}

}  // namespace
}  // namespace tavrik::report
