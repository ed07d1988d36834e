// Placeholder until the command-line parser lands.
#include "cli/cli.hpp"

namespace tavrik::cli {

std::variant<Cli, ParserExit> parse_command_line(int, const char* const*) {
  ParserExit e;
  e.err = "the command line parser is not built yet\n";
  return e;
}

}  // namespace tavrik::cli
