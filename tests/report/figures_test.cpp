#include "report/figures.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

model::Report passes_at(const std::vector<std::uint32_t>& readings) {
  std::vector<model::Trial> trials;
  trials.reserve(readings.size() + 1);
  for (std::uint32_t ms : readings) {
    trials.push_back(testing::passing_trial(static_cast<std::uint16_t>(trials.size() + 1), ms));
  }
  trials.push_back(testing::timeout_trial(static_cast<std::uint16_t>(trials.size() + 1)));
  return testing::complete_report(trials);
}

TEST(FreshDistribution, NearestRankOverThePassingTrials) {
  struct Row {
    std::vector<std::uint32_t> readings;
    FreshDistribution want;
  };
  std::vector<std::uint32_t> twenty;
  std::vector<std::uint32_t> hundred;
  for (std::uint32_t i = 20; i >= 1; --i) {
    twenty.push_back(i * 100);  // out of order on purpose
  }
  for (std::uint32_t i = 1; i <= 100; ++i) {
    hundred.push_back(i * 10);
  }
  const Row rows[] = {
      {{3200}, {1, 3200, 3200, 3200, 3200}},      {{900, 400}, {2, 400, 400, 900, 900}},
      {{500, 100, 300}, {3, 100, 300, 500, 500}}, {twenty, {20, 100, 1000, 1900, 2000}},
      {hundred, {100, 10, 500, 950, 1000}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fresh_distribution(passes_at(row.readings)), row.want) << row.readings.size();
  }
  EXPECT_EQ(fresh_distribution(testing::complete_report({testing::timeout_trial(1)})),
            std::nullopt);
}

// Over many reports: counts add up, unrun trials count nowhere, the rate is over the judged
// trials only and the readings are those of the passes.
TEST(Figures, TallyOverReportsCountsTheRecordedTrials) {
  FigureTally tally;
  tally.add(testing::mixed_report());   // pass 3200, fail, pass 4100
  tally.add(testing::cut_short_run());  // pass 3200, fail, inconclusive, one unrun
  tally.add(passes_at({1000, 5000}));   // two passes and a fail
  const Figures f = tally.figures();
  EXPECT_EQ(f.runs, 3u);
  EXPECT_EQ(f.trials, 9u);
  EXPECT_EQ(f.passed, 5u);
  EXPECT_EQ(f.failed, 3u);
  EXPECT_EQ(f.inconclusive, 1u);
  EXPECT_DOUBLE_EQ(f.pass_rate(), 5.0 / 8);
  EXPECT_EQ(f.pass_interval, wilson_interval(5, 8));
  EXPECT_EQ(tally.readings(), (std::vector<std::uint32_t>{1000, 3200, 3200, 4100, 5000}));
  EXPECT_EQ(f.recovery, (FreshDistribution{5, 1000, 3200, 5000, 5000}));

  EXPECT_EQ(counts_line(f), "9 trials · 5 passed · 3 failed · 1 inconclusive");
  EXPECT_EQ(rates_line(f),
            "pass rate 62.50 % (95 % interval 30.57–86.32 %) · first fresh reading median 3200 "
            "ms · 95th percentile 5000 ms · max 5000 ms");
  EXPECT_EQ(figures_json(f).dump(),
            "{\"failed\":3,\"inconclusive\":1,\"pass_rate\":{\"high\":0.863156,\"low\":0.305742,"
            "\"value\":0.625},\"passed\":5,\"recovery_ms\":{\"count\":5,\"max\":5000,\"median\":"
            "3200,\"p95\":5000},\"runs\":3,\"trials\":9}");
}

TEST(Figures, NothingJudgedAndNothingPassedSayWhatIsMissing) {
  model::Report stopped = testing::cut_short_run();
  stopped.trials = {stopped.trials[2]};  // only the bench failure
  const Figures none = FigureTally().figures();
  EXPECT_EQ(none.trials, 0u);
  EXPECT_EQ(rates_line(none), "no trial judged · no passing trial");
  EXPECT_EQ(figures_json(none).dump(),
            "{\"failed\":0,\"inconclusive\":0,\"pass_rate\":null,\"passed\":0,\"recovery_ms\":"
            "null,\"runs\":0,\"trials\":0}");
  const Figures unjudged = figures_of(stopped);
  EXPECT_EQ(unjudged.trials, 1u);
  EXPECT_EQ(unjudged.inconclusive, 1u);
  EXPECT_EQ(rates_line(unjudged), "no trial judged · no passing trial");
  const Figures failed = figures_of(testing::complete_report({testing::timeout_trial(1)}));
  EXPECT_EQ(rates_line(failed), "pass rate 0.00 % (95 % interval 0.00–79.35 %) · no passing trial");
}

TEST(Figures, RatiosAsTheDocumentsCarryThem) {
  EXPECT_EQ(ratio_text(1.0), "1");
  EXPECT_EQ(ratio_text(0.0), "0");
  EXPECT_EQ(ratio_text(0.99), "0.99");
  EXPECT_EQ(ratio_text(2.0 / 3), "0.666667");
  EXPECT_EQ(percent_text(0.99949), "99.95 %");
}

}  // namespace
}  // namespace tavrik::report
