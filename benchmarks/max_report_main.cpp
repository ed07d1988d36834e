// Writes the maximum report (100 trials of 256 events) to standard output, as a saved report
// file holds it, for the whole-process comparison in process_ratios.

#include <cstdio>

#include "max_report.hpp"
#include "report/report_json.hpp"

int main() {
  const auto text = tavrik::report::write_report_text(
      tavrik::benchmarks::make_report(tavrik::model::MAX_TRIAL_EVENTS));
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    return 1;
  }
  const std::string& bytes = text.value();
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                 std::fputc('\n', stdout) != EOF
             ? 0
             : 1;
}
