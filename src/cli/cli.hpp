#pragma once
// The parsed command line. Plain records: the parser (parse.cpp, the only file that sees CLI11)
// fills them, the dispatcher routes them to the handler of their subcommand.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrik::cli {

enum class Scenario : std::uint8_t { Stale, Fixed, Reboot };

// "stale", "fixed", "reboot": the command-line word and the key of the demo trace.
std::string_view scenario_name(Scenario s);

// The board options shared by `run` and `replay`.
struct Boards {
  std::string tester;
  std::string target;
  bool arm = false;
  std::optional<std::uint16_t> repeat;
  std::optional<std::string> save;
  std::optional<std::string> log;    // the transcript of both boards, a new file
  std::uint32_t wait_for_ports = 0;  // seconds a port someone else holds is waited for

  bool operator==(const Boards&) const = default;
};

struct Doctor {
  bool verbose = false;

  bool operator==(const Doctor&) const = default;
};
struct Check {
  std::string tester;
  bool arm = false;
  std::uint32_t outage_ms = 2000;
  std::uint16_t repeat = 1;
  std::optional<std::string> save;
  std::optional<std::string> log;    // the transcript of the tester, a new file
  std::uint32_t wait_for_ports = 0;  // seconds a port someone else holds is waited for

  bool operator==(const Check&) const = default;
};
struct Demo {
  Scenario scenario = Scenario::Fixed;
  std::optional<std::uint32_t> deadline_ms;
  std::optional<std::string> save;

  bool operator==(const Demo&) const = default;
};
struct Plan {
  std::optional<std::string> case_path;

  bool operator==(const Plan&) const = default;
};
struct Run {
  std::string case_path;
  Boards boards;

  bool operator==(const Run&) const = default;
};
struct Replay {
  std::string report;
  Boards boards;

  bool operator==(const Replay&) const = default;
};
// `soak`: the case run again and again on the same boards until --runs or --for is reached.
// `boards` holds the ports, --arm and --repeat; its save and log stay empty (each run has its
// own files in the folders).
struct Soak {
  std::string case_path;
  Boards boards;
  std::string save_dir;
  std::optional<std::string> log_dir;
  std::optional<std::uint32_t> runs;
  std::optional<std::uint64_t> for_seconds;  // --for, in seconds
  // --max-failure-rate in thousandths of a percent (0..100000): 2.5 % is 2500.
  std::optional<std::uint32_t> max_failure_rate_milli;
  std::uint16_t max_inconclusive = 3;

  bool operator==(const Soak&) const = default;
};
struct Compare {
  std::string before;
  std::string after;

  bool operator==(const Compare&) const = default;
};

// `junit` and `view`: saved runs exported as one document.
struct Export {
  std::vector<std::string> reports;  // at least one
  std::optional<std::string> save;

  bool operator==(const Export&) const = default;
};
struct Junit : Export {
  bool operator==(const Junit&) const = default;
};
struct View : Export {
  bool operator==(const View&) const = default;
};

// `stats`: figures of saved runs, of REPORT... or of a before and an after group.
struct Stats {
  std::vector<std::string> reports;
  std::vector<std::string> before;
  std::vector<std::string> after;
  bool openmetrics = false;

  bool operator==(const Stats&) const = default;
};

// One alternative per subcommand, in the order help lists them.
using CliCommand =
    std::variant<Doctor, Check, Demo, Plan, Run, Replay, Soak, Compare, Junit, View, Stats>;

// A subcommand as help shows it: its word and its one-line about text.
struct SubcommandInfo {
  std::string_view name;
  std::string_view about;
};

struct Cli {
  CliCommand command;
  bool json = false;

  bool operator==(const Cli&) const = default;
};

// The parser's own exit: help, version, or a parse error, with exactly what it would print.
struct ParserExit {
  int code = 2;  // 0 for help and version, 2 for errors
  bool help_or_version = false;
  std::string out;  // for stdout
  std::string err;  // for stderr
};

// True when some word of argv (the program name included) is exactly "--json".
bool raw_json_request(int argc, const char* const* argv);

// Parses argv into a Cli, or gives the parser's exit. Never prints. `subcommands` names the
// alternatives of CliCommand, one each and in the same order; the subcommand a word selects is
// the alternative at its position, so no word can reach another subcommand's record.
std::variant<Cli, ParserExit> parse_command_line(int argc, const char* const* argv,
                                                 std::span<const SubcommandInfo> subcommands);

}  // namespace tavrik::cli
