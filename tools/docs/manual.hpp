#pragma once
// A manual page in roff (man(7) macros) written from a command line's records: NAME, SYNOPSIS,
// DESCRIPTION, COMMANDS (every subcommand with all its arguments), OPTIONS, the page's own
// sections, EXIT STATUS, FILES, EXAMPLES, SEE ALSO. Texts may be any UTF-8: everything outside
// ASCII is written as a roff escape, so the page reads the same in groff and mandoc.

#include <string>
#include <vector>

#include "cli/surface.hpp"

namespace tavrik::docs {

// A term and its explanation (a tagged paragraph); `code` terms are set in bold as typed.
struct Entry {
  std::string term;
  std::string text;
};

struct Section {
  std::string title;                    // upper case, "SCENARIOS"
  std::vector<std::string> paragraphs;  // before the entries
  std::vector<Entry> entries;
};

struct Example {
  std::string text;                   // what it does, one sentence
  std::vector<std::string> commands;  // shell lines, as a user types them
};

struct ManualPage {
  cli::CommandDoc program;
  std::string date;  // YYYY-MM-DD
  std::vector<std::string> description;
  std::vector<Section> sections;  // after OPTIONS
  std::vector<Entry> exit_status;
  std::vector<Entry> files;
  std::vector<Example> examples;
  std::vector<std::string> see_also;  // "tavrik-sim(1)"
};

std::string render_manual(const ManualPage& page);

}  // namespace tavrik::docs
