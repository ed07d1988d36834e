#pragma once

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::commands {

// `junit REPORT... [--save FILE]`: the saved runs as JUnit XML (report/junit.hpp), on standard
// output and, with --save, in a new file too (commands/export.hpp). Exit 0 once written.
CommandResult junit(const cli::Junit& options, const Context& context);

}  // namespace tavrik::commands
