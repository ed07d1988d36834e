#include "commands/check.hpp"

#include <string>
#include <utility>

#include "bench/ap_check.hpp"
#include "model/text.hpp"
#include "report/check_report.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

namespace {

constexpr const char* ARM_MESSAGE =
    "Review the tester port and outage, then pass --arm to check this AP";

std::string header_line(const cli::Check& options) {
  return model::dot_joined({std::to_string(options.repeat) + " tester cycle(s)",
                            std::to_string(options.outage_ms) + " ms offline",
                            "port " + options.tester}) +
         "\n";
}

}  // namespace

CommandResult check(const cli::Check& options, const Context& context) {
  if (!options.arm) {
    return Failure{ARM_MESSAGE};
  }
  TAVRIK_TRY(auto file, report::open_report_file(options.save));
  context.io.err.write(header_line(options));

  const model::CheckReport result = bench::check_access_point(context.bench, options.tester,
                                                              options.outage_ms, options.repeat);
  TAVRIK_TRY(auto text, report::write_check_report_text(result));
  // Saved before anything is printed, so a report that could not be kept is never shown.
  if (file) {
    TAVRIK_TRY(std::ignore, report::save_report_text(std::move(*file), text));
  }
  context.io.out.write(context.json ? text + "\n" : report::check_summary_text(result));
  return model::exit_code(result.outcome);
}

}  // namespace tavrik::commands
