/*
 * Checks how the counts of a soak and the way it ended turn into a verdict and a printed summary,
 * and how seconds become a short duration. No trial is run: the verdict table and the summary test
 * build their results by hand through one helper, then compare exact outcomes or text.
 */
#include "report/soak.hpp"

#include <gtest/gtest.h>

namespace tavrik::report {
namespace {

// The total is the sum of the three counts, so a row cannot contradict itself. Other figures keep
// their defaults.
SoakResult result_of(std::uint64_t passed, std::uint64_t failed, std::uint64_t inconclusive,
                     SoakEnd ended = SoakEnd::Runs) {
  SoakResult r;
  r.figures.runs = 4;
  r.figures.passed = passed;
  r.figures.failed = failed;
  r.figures.inconclusive = inconclusive;
  r.figures.trials = passed + failed + inconclusive;
  r.ended = ended;
  return r;
}

// The verdict rule, its steps in order: the limit of inconclusive runs and Ctrl-C first, then
// nothing judged, then the criterion.
TEST(SoakVerdict, OneCriterionPlainlyApplied) {
  using model::Outcome;
  const SoakCriterion any_failure{std::nullopt, 3, std::nullopt};
  // The limit is in thousandths of a percent: 2000 is 2 %, 100000 is 100 %. Without a limit, as in
  // the criterion above, one failed trial is enough to fail.
  const SoakCriterion two_percent{2000, 3, std::nullopt};
  const struct {
    SoakResult result;
    SoakCriterion criterion;
    Outcome want;
  } rows[] = {
      {result_of(100, 0, 0), any_failure, Outcome::Pass},
      {result_of(99, 1, 0), any_failure, Outcome::Fail},
      {result_of(99, 0, 5), any_failure, Outcome::Pass},  // inconclusive trials are not failures
      {result_of(0, 0, 3), any_failure, Outcome::Inconclusive},
      {result_of(100, 0, 3, SoakEnd::InconclusiveRuns), any_failure, Outcome::Inconclusive},
      {result_of(100, 0, 1, SoakEnd::Cancelled), any_failure, Outcome::Inconclusive},
      {result_of(100, 0, 0, SoakEnd::Time), any_failure, Outcome::Pass},
      // 2 of 100 is exactly 2 %: at most P passes; 3 of 100 does not.
      {result_of(98, 2, 0), two_percent, Outcome::Pass},
      {result_of(97, 3, 0), two_percent, Outcome::Fail},
      {result_of(49, 1, 9), two_percent, Outcome::Pass},  // over the judged trials only
      {result_of(0, 0, 0), two_percent, Outcome::Inconclusive},
      {result_of(0, 1, 0), SoakCriterion{100000, 3, std::nullopt}, Outcome::Pass},
      {result_of(65535, 1, 0), SoakCriterion{0, 3, std::nullopt}, Outcome::Fail},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(soak_outcome(row.result, row.criterion), row.want)
        << row.result.figures.passed << "/" << row.result.figures.failed;
  }
}

// Units that are zero are left out: 5400 s is 1 h and 30 m with no seconds part.
TEST(SoakVerdict, DurationsAsForReadsThem) {
  EXPECT_EQ(duration_text(90), "1m30s");
  EXPECT_EQ(duration_text(5400), "1h30m");
  EXPECT_EQ(duration_text(28800), "8h");
  EXPECT_EQ(duration_text(45), "45s");
}

// The second line of the text reports nothing judged because the helper fills in counts but no
// derived figures; the verdict line still shows 0 failures of 3 as 0.00 %.
TEST(SoakVerdict, TextAfterTimeRanOut) {
  SoakResult r = result_of(3, 0, 0, SoakEnd::Time);
  r.figures.runs = 1;
  EXPECT_EQ(
      soak_text(r, SoakCriterion{125, 3, 5400}),
      "\nSoak \u00b7 1 run \u00b7 3 trials \u00b7 3 passed \u00b7 0 failed \u00b7 0 inconclusive\n"
      "no trial judged \u00b7 no passing trial\n"
      "Ended: --for 1h30m has passed\n"
      "Verdict: Pass \u00b7 0.00 % failed, at most 0.125 % allowed\n");
}

}  // namespace
}  // namespace tavrik::report
