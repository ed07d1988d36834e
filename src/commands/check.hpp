#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `check --tester PORT --arm`: the --arm gate before anything else (no port opened, no file
// created), the save file, the header line on io.err, the AP check, then the report saved and
// its JSON or console lines printed. Returns the check's exit code (0 or 2).
CommandResult check(const cli::Check& options, const Context& context);

}  // namespace tavrik::commands
