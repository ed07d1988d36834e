#pragma once
// Shell completion scripts written from a command line's records, for a program with
// subcommands: the subcommands, every subcommand's options, the fixed values of a choice, files
// where a path is taken and serial ports (/dev/tty*, /dev/serial/by-id/*) where a port is.
//
//   bash   share/bash-completion/completions/NAME   (uses bash-completion's helpers when loaded)
//   zsh    share/zsh/vendor-completions/_NAME
//   fish   share/fish/vendor_completions.d/NAME.fish

#include <string>

#include "cli/surface.hpp"

namespace tavrik::docs {

std::string bash_completion(const cli::CommandDoc& program);
std::string zsh_completion(const cli::CommandDoc& program);
std::string fish_completion(const cli::CommandDoc& program);

}  // namespace tavrik::docs
