#pragma once
// The command line as plain records, walked from the parser's own definition: what the manual
// pages and the shell completions are written from, so they offer exactly what the parser takes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/cli.hpp"

namespace tavrik::cli {

// What the value of an argument is, as far as a reader or a shell needs to know.
enum class ValueKind : std::uint8_t {
  None,    // a flag: takes no value
  Text,    // any word
  Number,  // decimal digits only
  Choice,  // one of `choices`
  Path,    // a file, taken literally
  Port,    // a serial port: a device path, rfc2217://HOST:PORT or a usb: selector
};

struct NumberRange {
  std::uint64_t min = 0;
  std::uint64_t max = 0;

  bool operator==(const NumberRange&) const = default;
};

struct ArgumentDoc {
  std::vector<std::string> names;  // "-h", "--help"; a positional's value name alone ("CASE")
  bool positional = false;
  ValueKind kind = ValueKind::None;
  std::string value_name;  // "OUTAGE_MS", "CASE"; empty for a flag
  std::string help;        // may be empty
  bool required = false;
  bool repeatable = false;  // takes several words: a positional every word left, an option
                            // the words up to the next option
  std::optional<std::string> default_value;
  std::vector<std::string> choices;  // for ValueKind::Choice, in the parser's order
  std::optional<NumberRange> range;  // enforced by the parser, bounds inclusive

  bool operator==(const ArgumentDoc&) const = default;
};

// --help or --version: either is given alone, so neither belongs in a usage line with the rest.
inline bool is_help_or_version(const ArgumentDoc& a) {
  for (const std::string& name : a.names) {
    if (name == "--help" || name == "--version") {
      return true;
    }
  }
  return false;
}

struct CommandDoc {
  std::string name;     // the program's name, or the subcommand's word
  std::string about;    // one line
  std::string version;  // the version line ("tavrik 0.1.0-alpha.1"); empty on subcommands
  std::string footer;   // the closing text of the help, may be empty
  std::vector<ArgumentDoc> arguments;   // positionals and options, in the order help lists them
  std::vector<CommandDoc> subcommands;  // in help order

  bool operator==(const CommandDoc&) const = default;
};

// The whole command line of tavrik, every subcommand with all its arguments (the parser's own
// `help` subcommand included), as parse_command_line defines it for the same table.
CommandDoc describe_command_line(std::span<const SubcommandInfo> subcommands);

}  // namespace tavrik::cli
