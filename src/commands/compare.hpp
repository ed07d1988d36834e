#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `compare BEFORE AFTER`: loads both reports, refuses them unless they describe the same
// experiment and each verdict follows from its evidence, prints the comparison, and returns
// AFTER's exit code (0 or 1).
CommandResult compare(const cli::Compare& options, const Context& context);

}  // namespace tavrik::commands
