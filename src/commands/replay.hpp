#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `replay REPORT`: the saved report loaded and checked, then its case and its target (as the
// previous target) handed to run_on_boards.
CommandResult replay(const cli::Replay& options, const Context& context);

}  // namespace tavrik::commands
