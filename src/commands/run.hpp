#pragma once

#include <optional>
#include <string>

#include "cli/cli.hpp"
#include "commands/context.hpp"
#include "model/records.hpp"

namespace tavrik::commands {

// `run CASE`: the case loaded and validated, then run_on_boards.
CommandResult run(const cli::Run& options, const Context& context);

// The front-end of `run` and `replay`: --repeat, validation, the --arm gate, two different
// ports, the save file, the header line on io.err, then the experiment on the machine's bench
// and its report through finish_report. Returns the report's exit code.
CommandResult run_on_boards(model::Case c, const cli::Boards& boards,
                            std::optional<std::string> previous_target, const Context& context);

}  // namespace tavrik::commands
