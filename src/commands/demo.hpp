#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `demo [SCENARIO]`: one simulated trial from the scenario's built-in trace, reported exactly
// like a physical run. The save file is created only after everything that can refuse the
// command. Returns the trial's exit code.
CommandResult demo(const cli::Demo& options, const Context& context);

}  // namespace tavrik::commands
