#include "commands/run.hpp"

#include <string>
#include <utility>

#include "bench/recovery.hpp"
#include "commands/experiment_view.hpp"
#include "commands/finish_report.hpp"
#include "commands/port_locator.hpp"
#include "model/case_file.hpp"
#include "model/text.hpp"
#include "ports/details.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

namespace {

constexpr const char* ARM_MESSAGE =
    "Review the case and ports, then pass --arm to run a physical outage";
constexpr const char* SAME_PORT_MESSAGE = "Select two different ports";

// Two texts that select the same port name one board twice (two paths to one node are left to
// the port's exclusive claim, as they always were).
bool same_board(const cli::Boards& boards, bench::PortLocator* locator) {
  if (boards.tester == boards.target) {
    return true;
  }
  if (locator == nullptr) {
    return false;
  }
  const auto tester = locator->locate(boards.tester);
  const auto target = locator->locate(boards.target);
  return tester && target && (tester->selected || target->selected) &&
         same_node(tester->device, target->device);
}

}  // namespace

Result<Ok, model::Error> check_boards(model::Case& c, const cli::Boards& boards,
                                      bench::PortLocator* locator) {
  if (boards.repeat) {
    c.trials = *boards.repeat;
  }
  // The case was valid as loaded: what is refused now is the trial count --repeat put in.
  if (const auto fault = model::first_case_fault(c)) {
    return model::with_hint(std::string(fault->message),
                            boards.repeat && fault->key == "trials"
                                ? model::case_fault_from_option(*fault, "--repeat")
                                : std::string());
  }
  if (!boards.arm) {
    return Failure{ARM_MESSAGE};
  }
  if (same_board(boards, locator)) {
    return Failure{SAME_PORT_MESSAGE};
  }
  return Ok{};
}

std::string header_line(const model::Case& c, const cli::Boards& boards,
                        bench::PortLocator* locator) {
  return model::dot_joined({std::to_string(c.trials) + " trial(s)",
                            std::to_string(c.outage_ms) + " ms outage",
                            std::to_string(c.deadline_ms) + " ms deadline",
                            "tester " + port_shown(boards.tester, locator),
                            "target " + port_shown(boards.target, locator)}) +
         "\n";
}

Experiment run_experiment(const model::Case& c, const cli::Boards& boards,
                          std::optional<std::string> previous_target, model::Progress plan,
                          std::optional<report::Transcript> transcript, const Context& context) {
  plan.total = c.trials;
  plan.outage_ms = c.outage_ms;
  plan.deadline_ms = c.deadline_ms;
  plan.saving = plan.saving || boards.save.has_value();
  ExperimentView view(context.io.err, plan, std::move(transcript), {boards.tester, boards.target},
                      context.machine.locator);
  const bench::PortOptions ports{context.machine.locator,
                                 std::chrono::seconds{boards.wait_for_ports}};
  Experiment done{
      bench::run_recovery(context.machine.bench, c, std::move(previous_target), boards.tester,
                          boards.target, view.active() ? &view : nullptr, ports),
      false,
      std::nullopt,
      {}};
  view.erase();
  done.log_failure = view.finish_transcript();
  const std::string last_reason =
      done.report.trials.empty() ? std::string() : done.report.trials.back().reason;
  done.cancelled = last_reason == bench::reason_code(bench::BenchReason::Cancelled);
  done.after_summary =
      view.after_summary(last_reason, boards.save, same_terminal(context.io.out, context.io.err),
                         !context.json, ports::node_facts);
  return done;
}

CommandResult run(const cli::Run& options, const Context& context) {
  TAVRIK_TRY(model::Case c, model::load_case(options.case_path));
  return run_on_boards(std::move(c), options.boards, std::nullopt, context);
}

CommandResult run_on_boards(model::Case c, const cli::Boards& boards,
                            std::optional<std::string> previous_target, const Context& context) {
  TAVRIK_TRY(std::ignore, check_boards(c, boards, context.machine.locator));
  TAVRIK_TRY(ExperimentFiles files, create_experiment_files(boards.save, boards.log));
  context.io.err.write(header_line(c, boards, context.machine.locator));
  Experiment done = run_experiment(c, boards, std::move(previous_target), model::Progress{},
                                   std::move(files.transcript), context);
  CommandResult result = finish_report(done.report, std::move(files.report), context);
  if (result) {
    context.io.err.write(done.after_summary);
  }
  if (done.log_failure) {
    context.io.err.write(*done.log_failure);
  }
  return result;
}

}  // namespace tavrik::commands
