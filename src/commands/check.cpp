#include "commands/check.hpp"

#include <string>
#include <utility>

#include "bench/ap_check.hpp"
#include "commands/experiment_view.hpp"
#include "commands/port_locator.hpp"
#include "model/text.hpp"
#include "ports/details.hpp"
#include "report/check_report.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

namespace {

constexpr const char* ARM_MESSAGE =
    "Review the tester port and outage, then pass --arm to check this AP";

std::string header_line(const cli::Check& options, bench::PortLocator* locator) {
  return model::dot_joined({std::to_string(options.repeat) + " tester cycle(s)",
                            std::to_string(options.outage_ms) + " ms offline",
                            "port " + port_shown(options.tester, locator)}) +
         "\n";
}

// Saved before anything is printed, so a report that could not be kept is never shown.
CommandResult show_check(const model::CheckReport& result, std::optional<report::ReportFile> file,
                         const Context& context) {
  const std::string text = report::write_check_report_text(result) + '\n';
  if (file) {
    TAVRIK_TRY(std::ignore, report::save_document(std::move(*file), text));
  }
  context.io.out.write(context.json ? text : report::check_summary_text(result));
  return exit_code(result.outcome);
}

}  // namespace

CommandResult check(const cli::Check& options, const Context& context) {
  if (!options.arm) {
    return Failure{ARM_MESSAGE};
  }
  TAVRIK_TRY(ExperimentFiles files, create_experiment_files(options.save, options.log));
  context.io.err.write(header_line(options, context.machine.locator));

  model::Progress plan;
  plan.check = true;
  plan.total = options.repeat;
  plan.outage_ms = options.outage_ms;
  plan.saving = options.save.has_value();
  ExperimentView view(context.io.err, plan, std::move(files.transcript), {options.tester, ""},
                      context.machine.locator);
  const bench::PortOptions ports{context.machine.locator,
                                 std::chrono::seconds{options.wait_for_ports}};
  const model::CheckReport result =
      bench::check_access_point(context.machine.bench, options.tester, options.outage_ms,
                                options.repeat, view.active() ? &view : nullptr, ports);
  view.erase();
  const std::optional<std::string> log_failure = view.finish_transcript();
  auto shown = show_check(result, std::move(files.report), context);
  if (shown) {
    context.io.err.write(view.after_summary(result.reason, options.save,
                                            same_terminal(context.io.out, context.io.err),
                                            !context.json, ports::node_facts));
  }
  if (log_failure) {
    context.io.err.write(*log_failure);
  }
  return shown;
}

}  // namespace tavrik::commands
