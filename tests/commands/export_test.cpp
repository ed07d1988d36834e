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

// The handlers on the fake bench: no port is asked for, and the file is complete before anything
// is printed, so a standard output that fails still leaves the whole document saved.
TEST(ExportCommand, HandlersTouchNoPortAndSaveBeforePrinting) {
  const TempDir dir;
  const Report r = cut_short_run();
  const std::string report = dir.write("r.json", testing::report_text(r) + "\n").string();
  const std::string xml_path = (dir / "ci.xml").string();
  testing::CommandHarness junit_run;
  junit_run.out.fail_with(EPIPE);
  auto junit_result = junit(cli::Junit{{{report}, xml_path}}, junit_run.context());
  ASSERT_TRUE(junit_result.ok()) << junit_result.error();
  EXPECT_EQ(junit_result.value(), 0);
  EXPECT_EQ(read_file(xml_path), report::render_junit({r}));
  EXPECT_EQ(junit_run.out.write_error(), EPIPE);

  testing::CommandHarness view_run;
  auto view_result = view(cli::View{{{report, report}, std::nullopt}}, view_run.context(true));
  ASSERT_TRUE(view_result.ok()) << view_result.error();
  EXPECT_EQ(view_run.out.text(), report::render_view({r, r}));
  EXPECT_EQ(view_run.err.text(), "");
  EXPECT_EQ(junit_run.bench.opened.size() + view_run.bench.opened.size(), 0u);
}

}  // namespace
}  // namespace tavrik::commands
