#pragma once
// tavrik's manual page: the parser's records with the page's own texts (the examples are the
// README's command lines), and the files the build makes from them.

#include <filesystem>
#include <string>

#include "cli/surface.hpp"
#include "manual.hpp"

namespace tavrik::docs {

// The command line of tavrik as the parser defines it (the dispatcher's table of subcommands).
cli::CommandDoc tavrik_command_line();

ManualPage tavrik_page(const std::string& date);

// Writes `text` to dir/name; false (with errno set) when it cannot.
bool write_text(const std::filesystem::path& dir, const std::string& name, const std::string& text);

}  // namespace tavrik::docs
