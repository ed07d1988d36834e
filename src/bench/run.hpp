#pragma once

#include <optional>
#include <string>

#include "cli/cli.hpp"
#include "model/command_result.hpp"
#include "model/records.hpp"

namespace tavrik::bench {

// The front-end of `run` and `replay`: --repeat, validation, the --arm gate, two different
// ports, the save file, the header line, then the experiment and its report.
model::CommandResult run_on_boards(model::Case c, const cli::Boards& boards,
                                   std::optional<std::string> previous_target, bool json);

// `replay REPORT`: the saved report's case and target handed to run_on_boards.
model::CommandResult replay_report(const std::string& path, const cli::Boards& boards, bool json);

}  // namespace tavrik::bench
