#include "commands/check.hpp"

#include <string>
#include <utility>

#include "bench/ap_check.hpp"
#include "report/check_report.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

namespace {

constexpr const char* ARM_MESSAGE =
    "Review the tester port and outage, then pass --arm to check this AP";

std::string header_line(const cli::Check& options) {
  return std::to_string(options.repeat) + " tester cycle(s) · " +
         std::to_string(options.outage_ms) + " ms offline · port " + options.tester + "\n";
}

}  // namespace

CommandResult check(const cli::Check& options, const Context& context) {
  if (!options.arm) {
    return Failure{ARM_MESSAGE};
  }
  auto file = report::open_report_file(options.save);
  if (!file) {
    return Failure{std::move(file).error()};
  }
  context.io.err.write(header_line(options));

  const model::CheckReport result = bench::check_access_point(context.bench, options.tester,
                                                              options.outage_ms, options.repeat);
  auto text = report::write_check_report_text(result);
  if (!text) {
    return Failure{std::move(text).error()};
  }
  // Saved before anything is printed, so a report that could not be kept is never shown.
  if (file->has_value()) {
    Status saved = report::save_report_text(std::move(**file), *text);
    if (!saved) {
      return Failure{std::move(saved).error()};
    }
  }
  context.io.out.write(context.json ? *text + "\n" : report::check_summary_text(result));
  return model::exit_code(result.outcome);
}

}  // namespace tavrik::commands
