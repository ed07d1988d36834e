#include "commands/run.hpp"

#include <string>
#include <utility>

#include "bench/recovery.hpp"
#include "commands/finish_report.hpp"
#include "model/case_file.hpp"
#include "model/text.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

namespace {

constexpr const char* ARM_MESSAGE =
    "Review the case and ports, then pass --arm to run a physical outage";
constexpr const char* SAME_PORT_MESSAGE = "Select two different ports";

std::string header_line(const model::Case& c, const cli::Boards& boards) {
  return model::dot_joined({std::to_string(c.trials) + " trial(s)",
                            std::to_string(c.outage_ms) + " ms outage",
                            std::to_string(c.deadline_ms) + " ms deadline", "tester " + boards.tester,
                            "target " + boards.target}) +
         "\n";
}

}  // namespace

CommandResult run(const cli::Run& options, const Context& context) {
  TAVRIK_TRY(model::Case c, model::load_case(options.case_path));
  return run_on_boards(std::move(c), options.boards, std::nullopt, context);
}

CommandResult run_on_boards(model::Case c, const cli::Boards& boards,
                            std::optional<std::string> previous_target, const Context& context) {
  if (boards.repeat) {
    c.trials = *boards.repeat;
  }
  TAVRIK_TRY(std::ignore, model::validate_case(c));
  if (!boards.arm) {
    return Failure{ARM_MESSAGE};
  }
  if (boards.tester == boards.target) {
    return Failure{SAME_PORT_MESSAGE};
  }
  TAVRIK_TRY(auto file, report::open_report_file(boards.save));
  context.io.err.write(header_line(c, boards));

  model::Report report = bench::run_recovery(context.bench, c, std::move(previous_target),
                                             boards.tester, boards.target);
  return finish_report(std::move(report), std::move(file), context);
}

}  // namespace tavrik::commands
