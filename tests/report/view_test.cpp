#include "report/view.hpp"

#include <gtest/gtest.h>

#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using model::EventKind;

model::Report passes_at(const std::vector<std::uint32_t>& readings) {
  std::vector<model::Trial> trials;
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

TEST(View, MarksOnOnePixelMergeAndThePageSaysHowMany) {
  model::Report r = testing::complete_report({testing::timeout_trial(1)});
  // 520 pixels for 10 s: about 19 ms a pixel.
  r.trials[0].events = {{1000, EventKind::Stale},
                        {1001, EventKind::Stale},
                        {1002, EventKind::Stale},
                        {1003, EventKind::Associated},
                        {1100, EventKind::Stale}};
  const std::string page = render_view({r});
  EXPECT_NE(page.find("<dt>Merged marks</dt><dd>2 events fell on the same pixel as another of "
                      "their kind in their lane and are drawn merged</dd>"),
            std::string::npos);
  EXPECT_EQ(page.find("Merged marks"), page.rfind("Merged marks"));
  EXPECT_EQ(render_view({testing::complete_report({testing::timeout_trial(1)})}).find("Merged"),
            std::string::npos);
}

TEST(View, SeveralReportsShareOneAxis) {
  model::Report short_window = testing::complete_report({testing::passing_trial(1)});
  model::Report long_window = short_window;
  long_window.case_.deadline_ms = 60000;
  const std::string page = render_view({short_window, long_window});
  EXPECT_NE(page.find("from 0 to 60000 ms after the access point came back"), std::string::npos);
  // 10 s of 60 s on 520 pixels from x 80: the first report's deadline stands at 167.
  EXPECT_NE(page.find("<line class=\"deadline\" x1=\"167\" x2=\"167\""), std::string::npos);
  EXPECT_NE(page.find("<line class=\"deadline\" x1=\"600\" x2=\"600\""), std::string::npos);
  EXPECT_EQ(render_view({short_window, long_window}), page);
}

}  // namespace
}  // namespace tavrik::report
