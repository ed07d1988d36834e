#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `doctor`: lists the host's serial ports without opening any of them; 0, or the platform's
// message when the ports cannot be listed.
CommandResult doctor(const cli::Doctor& options, const Context& context);

}  // namespace tavrik::commands
