#pragma once

#include <optional>
#include <string>

#include "bench/locator.hpp"
#include "cli/cli.hpp"
#include "commands/context.hpp"
#include "model/error.hpp"
#include "model/progress.hpp"
#include "model/records.hpp"
#include "report/transcript.hpp"

namespace tavrik::commands {

// `run CASE`: the case loaded and validated, then run_on_boards.
CommandResult run(const cli::Run& options, const Context& context);

// The front-end of `run` and `replay`: --repeat, validation, the --arm gate, two different
// ports, the save file, the header line on io.err, then the experiment on the machine's bench
// and its report through finish_report. Returns the report's exit code.
CommandResult run_on_boards(model::Case c, const cli::Boards& boards,
                            std::optional<std::string> previous_target, const Context& context);

// The checks that come before any port or file is touched, in this order: --repeat replaces
// the case's trials, the case is validated, --arm is required, the two ports must name two
// boards (two selectors of one port count as one, through `locator` when there is one).
// A trial count --repeat put out of range comes with the hint "--repeat 0: trials must be 1–100".
Result<Ok, model::Error> check_boards(model::Case& c, const cli::Boards& boards,
                                      bench::PortLocator* locator);

// "{trials} trial(s) · {outage} ms outage · {deadline} ms deadline · tester {} · target {}\n",
// each port as typed, a selector with the device it names.
std::string header_line(const model::Case& c, const cli::Boards& boards,
                        bench::PortLocator* locator);

// One experiment on the boards: the status line (on a terminal) and the transcript, as `plan`
// and `transcript` say, while run_recovery runs; the view is taken down before it returns.
struct Experiment {
  model::Report report;
  bool cancelled = false;                  // Ctrl-C ended it
  std::optional<std::string> log_failure;  // the notice of a transcript that was not written
  // What a terminal is told once the summary is out (ExperimentView::after_summary, with
  // boards.save as the report's path): where it went, what Ctrl-C did, the bench hint.
  std::string after_summary;
};
Experiment run_experiment(const model::Case& c, const cli::Boards& boards,
                          std::optional<std::string> previous_target, model::Progress plan,
                          std::optional<report::Transcript> transcript, const Context& context);

}  // namespace tavrik::commands
