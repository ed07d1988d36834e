#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `view REPORT... [--save FILE]`: the saved runs as one self-contained HTML page
// (report/view.hpp), on standard output and, with --save, in a new file too
// (commands/export.hpp). Exit 0 once written.
CommandResult view(const cli::View& options, const Context& context);

}  // namespace tavrik::commands
