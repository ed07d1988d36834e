#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `plan [CASE]`: prints the case (the example without a path) as YAML, or with --json as the
// compact JSON form and a LF. Returns 0, or the loader's message.
CommandResult plan(const cli::Plan& options, const Context& context);

}  // namespace tavrik::commands
