// Writes the maximum report (100 trials of 256 events) to standard output, as a saved report
// file holds it, for the whole-process comparison in process_ratios.

#include <cstdio>

#include "max_report.hpp"
#include "report/report_json.hpp"

// Running out of memory ends it through std::terminate, which is all a benchmark helper needs.
int main() {  // NOLINT(bugprone-exception-escape)
  const std::string bytes = tavrik::report::write_report_text(
      tavrik::benchmarks::make_report(tavrik::model::MAX_TRIAL_EVENTS));
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                 std::fputc('\n', stdout) != EOF
             ? 0
             : 1;
}
