#include "report/run_names.hpp"

#include <gtest/gtest.h>

namespace tavrik::report {
namespace {

TEST(ReportNames, FileNamesWithTheirPositionWhereTwoAreEqual) {
  using Names = std::vector<std::string>;
  struct Row {
    Names paths;
    Names names;
  };
  const Row rows[] = {
      {{}, {}},
      {{"stale5.json", "runs/healthy4.json"}, {"stale5.json", "healthy4.json"}},
      {{"before/r.json", "after/r.json", "x.json"}, {"r.json (1)", "r.json (2)", "x.json"}},
      {{"r.json", "r.json"}, {"r.json (1)", "r.json (2)"}},
      // A file whose own name looks numbered gets its position too, so no two names are equal.
      {{"a/r.json", "b/r.json", "r.json (2)"}, {"r.json (1)", "r.json (2)", "r.json (2) (3)"}},
      {{"r.json (2)", "a/r.json", "b/r.json"}, {"r.json (2) (1)", "r.json (2)", "r.json (3)"}},
      {{"/abs/\u202e.json", "rel"}, {"\u202e.json", "rel"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(report_names(row.paths), row.names) << ::testing::PrintToString(row.paths);
  }
}

}  // namespace
}  // namespace tavrik::report
