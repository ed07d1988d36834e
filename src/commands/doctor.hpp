#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `doctor`: lists the host's serial ports without opening any of them; 0, or the platform's
// message when the ports cannot be listed. With --verbose each port's details follow its line
// (text) or join its entry (JSON), as ports/details_text.hpp shows them; without it the output
// is the plain listing, byte for byte.
CommandResult doctor(const cli::Doctor& options, const Context& context);

}  // namespace tavrik::commands
