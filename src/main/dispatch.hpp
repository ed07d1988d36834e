#pragma once

#include "cli/cli.hpp"
#include "model/command_result.hpp"

namespace tavrik::app {

// Routes the parsed command to its handler. Handlers print their own results; errors come back
// as messages for the entry to print.
model::CommandResult dispatch(const cli::Cli& cli);

// The whole process: raw --json scan, parse, dispatch, error reporting. Returns the exit status
// (0, 1 or 2).
int run_process(int argc, const char* const* argv);

}  // namespace tavrik::app
