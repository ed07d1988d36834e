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

TEST(CheckEvidence, ARunAsRecordedIsStillRefusedWhenItDoesNotHoldUp) {
  struct Row {
    const char* name;
    std::function<void(Report&)> forge;
    std::string want;
  };
  const Row rows[] = {
      {"bench failure's timeline", [](Report& r) { r.trials[2].events[0].at_ms = 10001; },
       TIMELINE},
      {"numbering", [](Report& r) { r.trials[2].trial = 4; }, TIMELINE},
      {"a pass demoted to an evaluation's inconclusive",
       [](Report& r) {
         r.trials[0].outcome = Outcome::Inconclusive;
         r.trials[0].reason = "marker_not_confirmed";
         r.passed = 0;
         r.invalid = 2;
       },
       VERDICT},
      {"an inconclusive trial called a pass",
       [](Report& r) {
         r.trials[2].outcome = Outcome::Pass;
         r.invalid = 0;
         r.passed = 2;
       },
       VERDICT},
      {"a timeout turned inconclusive with its own reason",
       [](Report& r) {
         r.trials[1].outcome = Outcome::Inconclusive;
         r.failed = 0;
         r.invalid = 2;
       },
       VERDICT},
      {"unrun forged", [](Report& r) { r.unrun = 0; }, TOTALS},
      {"invalid forged", [](Report& r) { r.invalid = 0; }, TOTALS},
      {"failed forged", [](Report& r) { r.failed = 0; }, TOTALS},
      {"outcome forged", [](Report& r) { r.outcome = Outcome::Fail; }, TOTALS},
      // Nothing unverified is shown as measured: a trial the engine never evaluated has no first
      // fresh reading, whatever its events hold.
      {"a bench failure with a reading",
       [](Report& r) { r.trials[2].first_fresh_sample_ms = 1420; }, VERDICT},
      {"a cancelled trial with a reading past its only fresh event",
       [](Report& r) {
         r.trials[2].reason = "cancelled";
         r.trials[2].events.push_back({3200, EventKind::Fresh});
         r.trials[2].first_fresh_sample_ms = 4294967295;
       },
       VERDICT},
      {"a cancelled trial with its fresh event's reading",
       [](Report& r) {
         r.trials[2].reason = "cancelled";
         r.trials[2].events.push_back({3200, EventKind::Fresh});
         r.trials[2].first_fresh_sample_ms = 3200;
       },
       VERDICT},
      {"an unfinished trial with a reading",
       [](Report& r) {
         r.trials[2].reason = "incomplete";
         r.trials[2].first_fresh_sample_ms = 0;
       },
       VERDICT},
      {"a restart with a reading no event gives",
       [](Report& r) {
         r.trials[1] = testing::reboot_trial(2);
         r.trials[1].first_fresh_sample_ms = 9000;
       },
       VERDICT},
      {"a restart with a reading other than its fresh event's",
       [](Report& r) {
         r.trials[1] = testing::reboot_trial(2);
         r.trials[1].events.push_back({2500, EventKind::Fresh});
         r.trials[1].first_fresh_sample_ms = 2501;
       },
       VERDICT},
      {"an evaluated pass with a forged reading",
       [](Report& r) { r.trials[0].first_fresh_sample_ms = 3100; }, VERDICT},
      {"more trials than the case",
       [](Report& r) {
         r.case_.trials = 2;
         r.unrun = 0;
       },
       TOTALS},
  };
  for (const auto& row : rows) {
    Report r = cut_short_run();
    row.forge(r);
    auto tally = check_evidence(r, Completeness::AsRecorded);
    ASSERT_FALSE(tally.ok()) << row.name;
    EXPECT_EQ(tally.error(), row.want) << row.name;
  }
}

}  // namespace
}  // namespace tavrik::report
