// `junit` and `view` on the fake bench (their documents are checked through the binary in
// tests/e2e).
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "commands/junit.hpp"
#include "commands/view.hpp"
#include "report/junit.hpp"
#include "report/view.hpp"
#include "support/command_harness.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::commands {
namespace {

using model::Report;
using testing::cut_short_run;
using testing::read_file;
using testing::TempDir;

// The handlers on the fake bench: no port is asked for. With --save the file is the whole
// document and nothing is printed (stderr says where it went on a terminal only); without it the
// document goes to standard output, each report named after its file.
TEST(ExportCommand, HandlersTouchNoPortAndSaveInsteadOfPrinting) {
  const TempDir dir;
  const Report r = cut_short_run();
  const std::string report = dir.write("r.json", testing::report_text(r) + "\n").string();
  const std::vector<report::NamedReport> one{{report, "r.json", r}};
  for (const std::uint16_t columns : {std::uint16_t{0}, std::uint16_t{80}}) {
    const std::string xml_path = (dir / ("ci-" + std::to_string(columns) + ".xml")).string();
    testing::CommandHarness junit_run;
    junit_run.err.columns = columns;
    auto junit_result = junit(cli::Junit{{{report}, xml_path}}, junit_run.context());
    ASSERT_TRUE(junit_result.ok()) << junit_result.error();
    EXPECT_EQ(junit_result.value(), 0);
    EXPECT_EQ(read_file(xml_path), report::render_junit(one));
    EXPECT_EQ(junit_run.out.text(), "");
    EXPECT_EQ(junit_run.err.text(), columns > 0 ? "Saved " + xml_path + "\n" : "");
    EXPECT_EQ(junit_run.bench.opened.size(), 0u);
  }

  testing::CommandHarness view_run;
  auto view_result = view(cli::View{{{report, report}, std::nullopt}}, view_run.context(true));
  ASSERT_TRUE(view_result.ok()) << view_result.error();
  EXPECT_EQ(view_run.out.text(),
            report::render_view({{report, "r.json (1)", r}, {report, "r.json (2)", r}}));
  EXPECT_EQ(view_run.err.text(), "");
  EXPECT_EQ(view_run.bench.opened.size(), 0u);
}

}  // namespace
}  // namespace tavrik::commands
