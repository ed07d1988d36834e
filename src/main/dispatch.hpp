#pragma once

#include <span>

#include "cli/cli.hpp"
#include "commands/context.hpp"

namespace tavrik::app {

// Every subcommand's word and about text, in the order of cli::CliCommand and of the help.
std::span<const cli::SubcommandInfo> subcommands();

// Routes the parsed command to its handler. Handlers print their own results; errors come back
// as messages for the entry to print.
commands::CommandResult dispatch(const cli::CliCommand& command, const commands::Context& context);

// The whole process on the given channels and host: raw --json scan, parse, dispatch, error
// reporting, and a failed write of standard output turned into an error. Returns the exit
// status (0, 1 or 2).
int run_process(int argc, const char* const* argv, commands::Io io,
                const commands::Machine& machine);

// The same on this process's standard output and error, the system's serial ports and clocks.
int run_process(int argc, const char* const* argv);

}  // namespace tavrik::app
