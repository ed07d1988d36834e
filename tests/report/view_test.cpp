#include "report/view.hpp"

#include <gtest/gtest.h>

#include "model/reasons.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

using model::EventKind;

std::vector<NamedReport> named(const std::vector<model::Report>& reports) {
  std::vector<NamedReport> runs;
  runs.reserve(reports.size());
  for (const model::Report& r : reports) {
    runs.push_back({"r.json", "r" + std::to_string(runs.size() + 1) + ".json", r});
  }
  return runs;
}

TEST(View, MarksOnOnePixelMergeAndThePageSaysHowMany) {
  model::Report r = testing::complete_report({testing::timeout_trial(1)});
  // 520 pixels for 10 s: about 19 ms a pixel.
  r.trials[0].events = {{1000, EventKind::Stale},
                        {1001, EventKind::Stale},
                        {1002, EventKind::Stale},
                        {1003, EventKind::Associated},
                        {1100, EventKind::Stale}};
  const std::string page = render_view(named({r}));
  EXPECT_NE(page.find("<dt>Merged marks</dt><dd>2 events fell on the same pixel as another of "
                      "their kind in their lane and are drawn merged</dd>"),
            std::string::npos);
  EXPECT_EQ(page.find("Merged marks"), page.rfind("Merged marks"));
  EXPECT_EQ(
      render_view(named({testing::complete_report({testing::timeout_trial(1)})})).find("Merged"),
      std::string::npos);
}

TEST(View, SeveralReportsShareOneAxis) {
  model::Report short_window = testing::complete_report({testing::passing_trial(1)});
  model::Report long_window = short_window;
  long_window.case_.deadline_ms = 60000;
  const std::string page = render_view(named({short_window, long_window}));
  EXPECT_NE(page.find("from 0 to 60000 ms after the access point came back"), std::string::npos);
  // 10 s of 60 s on 520 pixels: the first report's deadline stands at 87, its label starting
  // there; the second's at the end, its label ending there.
  EXPECT_NE(page.find("<line class=\"deadline\" x1=\"87\" x2=\"87\""), std::string::npos);
  EXPECT_NE(page.find("<line class=\"deadline\" x1=\"520\" x2=\"520\""), std::string::npos);
  EXPECT_NE(page.find("style=\"left:16.7%\">deadline 10000 ms<"), std::string::npos);
  EXPECT_NE(page.find("style=\"right:0.0%\">deadline 60000 ms<"), std::string::npos);
  EXPECT_EQ(render_view(named({short_window, long_window})), page);
}

// The page's own words: one word for each thing, every reason explained once, a title that
// names the runs, and the deadline drawn in the lanes only, clear of the axis labels.
TEST(View, WordsANewcomerCanRead) {
  const std::string page =
      render_view({{"a/stale5.json", "stale5.json", testing::cut_short_run("target-c3")},
                   {"healthy4.json", "healthy4.json", testing::mixed_report()}});
  EXPECT_NE(page.find("<title>tavrik \u00b7 target-c3: stale5.json vs target-a1: healthy4.json"
                      "</title>"),
            std::string::npos);
  EXPECT_NE(page.find("<dt>Trials</dt><dd>1 passed \u00b7 1 failed \u00b7 1 inconclusive \u00b7 1 "
                      "not run</dd>"),
            std::string::npos);
  EXPECT_EQ(page.find("invalid"), std::string::npos);
  for (const char* reason : {"fresh_sample", "fresh_sample_timeout", "tester_timeout"}) {
    const std::string dt = "<dt><bdi>" + std::string(reason) + "</bdi></dt><dd>" +
                           std::string(model::reason_explanation(reason)) + "</dd>";
    EXPECT_NE(page.find(dt), std::string::npos) << reason;
    EXPECT_EQ(page.find(dt), page.rfind(dt)) << reason;
  }
  EXPECT_NE(page.find("<ul class=\"legend\">\n<li>"), std::string::npos);
  EXPECT_NE(page.find("from the median to the 95th percentile"), std::string::npos);
  // One deadline line per lane and distribution plot, one in the legend, none in the axis.
  std::size_t lines = 0;
  for (std::size_t at = page.find("class=\"deadline\""); at != std::string::npos;
       at = page.find("class=\"deadline\"", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u + 3u + 2u + 1u);
  const std::size_t axis = page.find("<div class=\"axis\">");
  EXPECT_EQ(page.substr(axis, page.find("</div>", axis) - axis).find("<svg"), std::string::npos);
  EXPECT_EQ(render_view({}).find("<title>tavrik \u00b7 no runs</title>") != std::string::npos,
            true);
}

}  // namespace
}  // namespace tavrik::report
