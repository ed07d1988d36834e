// The command line, parsed by CLI11 as the main tool's is. The only file of the simulator that
// includes CLI11.
#include "options.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/protocol.hpp"
#include "cli/cli11_walk.hpp"
#include "model/version.hpp"
#include "scenarios.hpp"

namespace tavrik::sim {
namespace {

constexpr const char* ABOUT = "Two simulated tavrik tester boards on pseudo-terminals";
// Used both by --help, through Formatter, and by usage_error. It is written by hand, so an option
// added to Definition has to be added here as well.
constexpr const char* USAGE =
    "usage: tavrik-sim [--scenario NAME] [--time-scale X] [--deadline-ms N] [--reading-ms N]\n"
    "                  [--log FILE] [--tester-link PATH] [--target-link PATH]\n"
    "                  [--reenumerate-ms N] [--ignore-stdin]\n"
    "       tavrik-sim --list\n";
constexpr const char* FOOTER =
    "On start it prints \"tester PATH\" and \"target PATH\", the two ports, once both links\n"
    "exist. It stops on SIGTERM, SIGINT or SIGHUP, and at end of standard input unless\n"
    "--ignore-stdin. Exit codes: 0, or 2 for a usage error.";

// Accepts text that strtod consumes to the end: "0.001" passes, while "" and "1.5x" do not. The
// test is written !(x > 0.0) because NaN compares false with everything; x <= 0.0 would let "nan"
// through. Infinity fails the upper bound, and 1000 itself is allowed.
std::optional<double> time_scale_value(const std::string& text) {
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(x > 0.0) || x > 1000.0) {
    return std::nullopt;
  }
  return x;
}

// Drops the parser's own error, since parse_options words the message itself with the option name
// and the refused text.
std::optional<std::uint32_t> decimal_value(const std::string& text) {
  const auto parsed = bench::parse_decimal_field(text);
  if (!parsed.has_value()) {
    return std::nullopt;
  }
  return parsed.value();
}

// CLI11's layout with the simulator's own usage lines.
class Formatter : public CLI::Formatter {
 public:
  // Ignores CLI11's generated usage and returns the fixed text, so the help shows the same usage
  // lines as an error does.
  std::string make_usage(const CLI::App*, std::string) const override {
    return std::string("\n") + USAGE;
  }
};

OptionsExit usage_error(const std::string& message) {
  return OptionsExit{
      .code = 2,
      .err = "tavrik-sim: " + message + "\n" + USAGE + "Run with --help for more information.\n"};
}

// A bad value, named as CLI11 names the options it refuses.
OptionsExit usage_error(const std::string& option, const std::string& message) {
  return usage_error(option + ": " + message);
}

namespace walk = cli::walk;

// The whole command line, with the variables the parser writes into.
struct Definition {
  // Has to stay the first member: members are initialised in declaration order, and the strings
  // below read their defaults from it.
  Options o;
  // The numbers are bound as text, so a refused value can be quoted exactly as typed. This default
  // is a literal, unlike the three below, and must agree with Options::time_scale.
  std::string time_scale = "1";
  std::string deadline_ms = std::to_string(o.deadline_ms);
  std::string reenumerate_ms = std::to_string(o.reenumerate_ms);
  std::string reading_ms = std::to_string(o.reading_floor_ms);
  bool ignore_stdin = false;
  CLI::App app{ABOUT, "tavrik-sim"};

  // The parser keeps pointers to the members above.
  Definition(const Definition&) = delete;
  Definition& operator=(const Definition&) = delete;

  // CLI11 copies option_defaults into an option when it is added, so the policy must be set before
  // the first add_option. capture_default_str likewise records the value its variable holds at
  // that moment, for instance 10000 for --deadline-ms, for the help text.
  Definition() {
    app.formatter(std::make_shared<Formatter>());
    app.footer(FOOTER);
    // A repeated option keeps its last value, as it always has.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The values are checked after parsing, so that only the last of a repeated option counts.
    app.add_option("--scenario", o.scenario, "Fault to play (see --list)")
        ->type_name("NAME")
        ->capture_default_str();
    app.add_option("--time-scale", time_scale, "Real time per tester time, in (0, 1000]")
        ->type_name("X")
        ->capture_default_str();
    app.add_option("--deadline-ms", deadline_ms,
                   "Recovery deadline in ms; must match the case's deadline_ms")
        ->type_name("N")
        ->check(walk::marker(std::string(walk::DECIMAL)))
        ->capture_default_str();
    app.add_option("--reading-ms", reading_ms,
                   "Least real time between two readings of the target, in ms (1-1000)")
        ->type_name("N")
        ->check(walk::marker(std::string(walk::DECIMAL)))
        ->capture_default_str();
    app.add_option("--log", o.log, "Log every line the host sends, by board")
        ->type_name("FILE")
        ->check(walk::path_value());
    app.add_option("--board-log", o.board_log, "Log every line the boards send, by board")
        ->type_name("FILE")
        ->check(walk::path_value());
    app.add_option("--tester-link", o.tester_link, "Make a symbolic link to the tester's port")
        ->type_name("PATH")
        ->check(walk::path_value());
    app.add_option("--target-link", o.target_link, "Make a symbolic link to the target's port")
        ->type_name("PATH")
        ->check(walk::path_value());
    app.add_option("--reenumerate-ms", reenumerate_ms,
                   "Real ms a restarting native-USB board (usb-* scenarios) is off the bus")
        ->type_name("N")
        ->check(walk::marker(std::string(walk::DECIMAL)))
        ->capture_default_str();
    // With the override disabled, the flag cannot be given a value, so --ignore-stdin=false is
    // refused instead of being read as off.
    app.add_flag("--ignore-stdin", ignore_stdin, "Keep running at end of standard input")
        ->disable_flag_override();
    app.add_flag("--list", o.list, "List the scenarios and exit")->disable_flag_override();
    app.set_help_flag("-h,--help", "Print this help message and exit");
    app.set_version_flag("-V,--version", version_line());
  }

  static std::string version_line() { return "tavrik-sim " + std::string(CLI_VERSION); }
};

}  // namespace

// Builds the same Definition that parse_options uses but parses nothing, so the defaults it
// describes are the untouched ones.
cli::CommandDoc describe_options() {
  Definition d;
  cli::CommandDoc doc = walk::describe_app(d.app);
  doc.version = Definition::version_line();
  return doc;
}

std::variant<Options, OptionsExit> parse_options(int argc, const char* const* argv) {
  auto definition = std::make_unique<Definition>();
  Definition& d = *definition;
  CLI::App& app = d.app;
  Options& o = d.o;
  std::string& time_scale = d.time_scale;
  std::string& deadline_ms = d.deadline_ms;
  std::string& reenumerate_ms = d.reenumerate_ms;
  std::string& reading_ms = d.reading_ms;

  try {
    // CLI11 reports help and version by throwing types derived from ParseError. Their handlers
    // must come before the general one, or --help would end as a usage error with code 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return OptionsExit{.code = 0, .out = app.help()};
  } catch (const CLI::CallForVersion& e) {
    return OptionsExit{.code = 0, .out = std::string(e.what()) + "\n"};
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }
  const auto scale = time_scale_value(time_scale);
  const auto deadline = decimal_value(deadline_ms);
  const auto reenumerate = decimal_value(reenumerate_ms);
  const auto reading = decimal_value(reading_ms);
  // main dereferences the result of find_scenario without a test and relies on this check. It also
  // runs for --list, so --list with an unknown scenario is a usage error.
  if (find_scenario(o.scenario) == nullptr) {
    return usage_error("--scenario", "Unknown scenario " + o.scenario + " (see --list)");
  }
  if (!scale) {
    return usage_error("--time-scale", "Value " + time_scale + " is not a number in (0, 1000]");
  }
  if (!deadline) {
    return usage_error("--deadline-ms", "Value " + deadline_ms + " is not a decimal number");
  }
  // The test for an empty optional comes first, so the value is read only when there is one. Zero
  // is refused here, whereas --reenumerate-ms below accepts it.
  if (!reading || *reading < 1 || *reading > 1000) {
    return usage_error("--reading-ms", "Value " + reading_ms + " is not a number in 1-1000");
  }
  o.reading_floor_ms = *reading;
  o.time_scale = *scale;
  if (!reenumerate || *reenumerate > 60000) {
    return usage_error("--reenumerate-ms",
                       "Value " + reenumerate_ms + " is not a decimal number up to 60000");
  }
  o.deadline_ms = *deadline;
  o.reenumerate_ms = *reenumerate;
  o.watch_stdin = !d.ignore_stdin;
  // o refers into the Definition, so this copies the options out before the Definition is
  // destroyed on return.
  return o;
}

}  // namespace tavrik::sim
