// The command-line definition. The only translation unit that includes CLI11 (it is slow to
// compile); everything else sees the plain records of cli.hpp.
#include <algorithm>
#include <array>
#include <cassert>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "cli/cli.hpp"
#include "cli/cli11_walk.hpp"
#include "cli/suggest.hpp"
#include "cli/surface.hpp"
#include "model/version.hpp"

namespace tavrik::cli {

namespace {

constexpr const char* ABOUT =
    "Test an ESP32 access point, measure two-board recovery, or simulate offline";
constexpr const char* FOOTER =
    "Start here: tavrik demo fixed\n"
    "Exit codes: 0 passed, 1 failed, 2 inconclusive or invalid input.";
constexpr const char* JSON_HELP = "Emit machine-readable output on stdout";
constexpr const char* WAIT_HELP = "Wait up to SECONDS for a port that is in use (0–86400)";
// Under the options of the commands that open boards.
constexpr const char* PORTS_FOOTER =
    "A port is a device path (/dev/ttyACM0, /dev/serial/by-id/...), rfc2217://HOST:PORT,\n"
    "or usb:KEY=VALUE[,KEY=VALUE...] with the keys serial, id (VID:PID), location and\n"
    "interface (tavrik doctor --verbose shows the selector of each USB port).";
constexpr std::uint32_t WAIT_LIMIT_S = 86400;
constexpr const char* HELP_HELP = "Print this help message and exit";

constexpr std::array<Scenario, 3> SCENARIOS = {Scenario::Stale, Scenario::Fixed, Scenario::Reboot};

std::vector<std::string> scenario_names() {
  std::vector<std::string> names;
  names.reserve(SCENARIOS.size());
  for (Scenario s : SCENARIOS) {
    names.emplace_back(scenario_name(s));
  }
  return names;
}

// CLI11 converts numbers with strtoull(base 0): signs, spaces, hex and octal would slip through,
// and an empty value would silently count as absent. Only plain decimal digits are numbers here;
// leading zeros are dropped so "010" stays ten and the range check sees a clean value.
CLI::Validator decimal_only() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (value.empty()) {
          return "Value is empty, expected a decimal number";
        }
        for (char c : value) {
          if (c < '0' || c > '9') {
            return "Value " + value + " is not a decimal number";
          }
        }
        const auto first = value.find_first_not_of('0');
        value = first == std::string::npos ? std::string("0") : value.substr(first);
        return std::string{};
      },
      "", std::string(walk::DECIMAL));
}

// `message` about `word`, and the candidate it was most likely meant to be when one is near:
// "...; did you mean fixed?".
std::string with_guess(std::string message, std::string_view word,
                       std::span<const std::string> candidates) {
  if (const auto near = closest_word(word, candidates)) {
    message += "; did you mean " + *near + "?";
  }
  return message;
}

// walk::one_of (CLI11's IsMember, named for the walk), with the nearest member named when the
// word is close to one: "Fixd not in {stale,fixed,reboot}; did you mean fixed?".
CLI::Validator member_of(const std::vector<std::string>& names) {
  std::string listed;
  for (const std::string& name : names) {
    listed += (listed.empty() ? "" : ",") + name;
  }
  CLI::Validator check(
      [names, listed](std::string& value) -> std::string {
        if (std::find(names.begin(), names.end(), value) != names.end()) {
          return std::string{};
        }
        return with_guess(value + " not in {" + listed + "}", value, names);
      },
      "{" + listed + "}");
  return check.name(walk::choices_name(names));
}

// Every spelling of the options of `app`: "--target", "-h".
std::vector<std::string> option_spellings(const CLI::App& app) {
  std::vector<std::string> spellings;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      spellings.push_back("--" + name);
    }
    for (const std::string& name : option->get_snames()) {
      spellings.push_back("-" + name);
    }
  }
  return spellings;
}

std::string unknown_message(std::string_view what, std::string_view word,
                            std::span<const std::string> candidates) {
  return with_guess("unknown " + std::string(what) + " " + std::string(word), word, candidates);
}

// CLI11's layout with three changes: the top-level help lists the subcommands before the
// options, a positional shows its values and default without a type label, and lines of
// arguments without help text carry no trailing blanks.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) {
      return make_expanded(app);
    }
    return make_description(app) + make_usage(app, std::move(name)) + make_positionals(app) +
           make_subcommands(app, mode) + make_groups(app, mode) + "\n" + make_footer(app);
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    std::string opts = CLI::Formatter::make_option_opts(opt);
    if (opt->get_positional() && opts.rfind(" :", 0) == 0) {
      opts.erase(1, 1);
    }
    return opts;
  }

  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    std::string line = CLI::Formatter::make_option(opt, is_positional);
    const auto end = line.find_last_not_of(' ', line.size() - 2);
    if (end != std::string::npos && end + 2 < line.size()) {
      line.erase(end + 1, line.size() - end - 2);
    }
    return line;
  }
};

// Every subcommand takes --json too, all bound to one flag. It is set the moment it is seen, so
// it already holds when a later word fails to parse.
void add_json_flag(CLI::App& app, bool& json) {
  app.add_flag("--json", json, JSON_HELP)->trigger_on_parse()->disable_flag_override();
}

// How long a busy port is waited for, and how a port may be named.
void add_port_options(CLI::App& sub, std::uint32_t& wait_for_ports) {
  sub.add_option("--wait-for-ports", wait_for_ports, WAIT_HELP)
      ->type_name("SECONDS")
      ->transform(decimal_only())
      ->check(walk::in_range(std::uint32_t{0}, WAIT_LIMIT_S));
  sub.footer(PORTS_FOOTER);
}

// The help flag goes after the command's own options so listings read top to bottom.
void move_help_last(CLI::App& app) { app.set_help_flag("-h,--help", HELP_HELP); }

// `run`, `replay` and `soak` share these, each bound to its own record.
void add_board_ports(CLI::App& sub, Boards& boards) {
  sub.add_option("--tester", boards.tester, "Port of the ESP32 running the local access point")
      ->type_name("TESTER")
      ->check(walk::port_value())
      ->required();
  sub.add_option("--target", boards.target, "Port of the instrumented firmware under test")
      ->type_name("TARGET")
      ->check(walk::port_value())
      ->required();
  sub.add_flag("--arm", boards.arm, "Allow disruption of the tavrik test AP for this invocation")
      ->disable_flag_override();
  sub.add_option("--repeat", boards.repeat, "Replace the case trial count (1–100)")
      ->type_name("REPEAT")
      ->transform(decimal_only());
}

// `run` and `replay`: the board options and the two new files of one run.
void add_boards_options(CLI::App& sub, Boards& boards) {
  add_board_ports(sub, boards);
  sub.add_option("--save", boards.save,
                 "Write the JSON report to a new file, without overwriting anything")
      ->type_name("SAVE")
      ->check(walk::path_value());
  sub.add_option("--log", boards.log,
                 "Write a timed transcript of both boards' lines to a new file")
      ->type_name("LOG")
      ->check(walk::path_value());
  add_port_options(sub, boards.wait_for_ports);
}

// The longest soak --for takes: a year.
constexpr std::uint64_t LONGEST_SOAK_SECONDS = 365ull * 24 * 3600;

// --for: one or more whole numbers each followed by h, m or s ("90s", "45m", "8h", "1h30m"),
// turned into the number of seconds for the record.
CLI::Validator duration_seconds() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        std::string bad = "Value " + value + " is not a duration such as 90s, 45m, 8h or 1h30m";
        std::uint64_t total = 0;
        std::uint64_t number = 0;
        bool digits = false;
        for (char c : value) {
          if (c >= '0' && c <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
            digits = true;
            if (number > LONGEST_SOAK_SECONDS) {
              return bad;
            }
            continue;
          }
          const std::uint64_t unit = c == 'h' ? 3600 : c == 'm' ? 60 : c == 's' ? 1 : 0;
          if (unit == 0 || !digits) {
            return bad;
          }
          total += number * unit;
          if (total > LONGEST_SOAK_SECONDS) {
            return "Value " + value + " is longer than a year (8760h)";
          }
          number = 0;
          digits = false;
        }
        if (digits || total == 0) {
          return bad;
        }
        value = std::to_string(total);
        return std::string{};
      },
      "", "DURATION");
}

// --max-failure-rate: a percentage from 0 to 100 with at most three decimals ("5", "2.5",
// "0.125"), turned into thousandths of a percent.
CLI::Validator percent_thousandths() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        std::string bad = "Value " + value + " is not a percentage from 0 to 100";
        std::uint64_t whole = 0;
        std::uint64_t fraction = 0;
        int decimals = -1;  // digits after the point; -1 before it
        bool digits = false;
        for (char c : value) {
          if (c == '.' && decimals < 0 && digits) {
            decimals = 0;
          } else if (c >= '0' && c <= '9' && decimals < 3) {
            const auto d = static_cast<std::uint64_t>(c - '0');
            if (decimals < 0) {
              whole = std::min<std::uint64_t>(whole * 10 + d, 1000);
            } else {
              fraction = fraction * 10 + d;
              ++decimals;
            }
            digits = true;
          } else {
            return bad;
          }
        }
        if (!digits || decimals == 0) {
          return bad;
        }
        for (int i = std::max(decimals, 0); i < 3; ++i) {
          fraction *= 10;
        }
        const std::uint64_t milli = whole * 1000 + fraction;
        if (milli > 100000) {
          return bad;
        }
        value = std::to_string(milli);
        return std::string{};
      },
      "", "PERCENT");
}

// Each subcommand's own arguments, bound to its record.
void define(CLI::App& sub, Doctor& doctor) {
  sub.add_flag("--verbose", doctor.verbose,
               "Also show each port's stable names, USB identity, driver, access and holders")
      ->disable_flag_override();
}

void define(CLI::App& sub, Check& check) {
  sub.add_option("--tester", check.tester,
                 "Serial port of the ESP32 running tavrik tester firmware")
      ->type_name("TESTER")
      ->check(walk::port_value())
      ->required();
  sub.add_flag("--arm", check.arm, "Allow cycling the tester's access point")
      ->disable_flag_override();
  sub.add_option("--outage-ms", check.outage_ms, "Time offline per cycle, in milliseconds")
      ->type_name("OUTAGE_MS")
      ->transform(decimal_only())
      ->check(walk::in_range(std::uint32_t{1000}, std::uint32_t{120000}))
      ->capture_default_str();
  sub.add_option("--repeat", check.repeat, "Number of cycles")
      ->type_name("REPEAT")
      ->transform(decimal_only())
      ->check(walk::in_range(std::uint16_t{1}, std::uint16_t{100}))
      ->capture_default_str();
  sub.add_option("--save", check.save, "Write the fixture check to a new JSON file")
      ->type_name("SAVE")
      ->check(walk::path_value());
  sub.add_option("--log", check.log, "Write a timed transcript of the tester's lines to a new file")
      ->type_name("LOG")
      ->check(walk::path_value());
  add_port_options(sub, check.wait_for_ports);
}

void define(CLI::App& sub, Demo& demo) {
  sub.add_option_function<std::string>("SCENARIO",
                                       [&demo](const std::string& word) {
                                         for (Scenario s : SCENARIOS) {
                                           if (word == scenario_name(s)) {
                                             demo.scenario = s;
                                           }
                                         }
                                       })
      ->type_name("")
      ->check(member_of(scenario_names()))
      ->default_str(std::string(scenario_name(demo.scenario)));
  sub.add_option("--deadline-ms", demo.deadline_ms,
                 "Override the simulated recovery deadline (1000–60000 ms)")
      ->type_name("DEADLINE_MS")
      ->transform(decimal_only());
  sub.add_option("--save", demo.save, "Save the complete JSON report to a new file")
      ->type_name("SAVE")
      ->check(walk::path_value());
}

void define(CLI::App& sub, Plan& plan) {
  sub.add_option("CASE", plan.case_path)->type_name("")->check(walk::path_value());
}

void define(CLI::App& sub, Run& run) {
  sub.add_option("CASE", run.case_path)->type_name("")->check(walk::path_value())->required();
  add_boards_options(sub, run.boards);
}

void define(CLI::App& sub, Replay& replay) {
  sub.add_option("REPORT", replay.report)->type_name("")->check(walk::path_value())->required();
  add_boards_options(sub, replay.boards);
}

void define(CLI::App& sub, Soak& soak) {
  sub.add_option("CASE", soak.case_path)->type_name("")->check(walk::path_value())->required();
  add_board_ports(sub, soak.boards);
  sub.add_option("--save-dir", soak.save_dir,
                 "Folder for the runs' JSON reports, run-0001.json and on (made if missing; "
                 "nothing in it is overwritten)")
      ->type_name("DIR")
      ->check(walk::path_value())
      ->required();
  sub.add_option("--runs", soak.runs, "Number of runs (1–100000), or give --for")
      ->type_name("RUNS")
      ->transform(decimal_only())
      ->check(walk::in_range(std::uint32_t{1}, std::uint32_t{100000}));
  sub.add_option("--for", soak.for_seconds,
                 "Start runs until this much time has passed: 90s, 45m, 8h, 1h30m (a run "
                 "is never cut short)")
      ->type_name("DURATION")
      ->transform(duration_seconds());
  sub.add_option("--max-failure-rate", soak.max_failure_rate_milli,
                 "Pass when the observed failure rate (failed of the trials judged pass or "
                 "fail; the point estimate, not an interval bound) is at most this percentage; "
                 "without it any failed trial fails the soak")
      ->type_name("PERCENT")
      ->transform(percent_thousandths());
  sub.add_option("--max-inconclusive", soak.max_inconclusive,
                 "End the soak, inconclusive, at this many inconclusive runs (1–1000)")
      ->type_name("K")
      ->transform(decimal_only())
      ->check(walk::in_range(std::uint16_t{1}, std::uint16_t{1000}))
      ->capture_default_str();
  sub.add_option("--log-dir", soak.log_dir,
                 "Folder for each run's timed transcript, run-0001.log and on (made if missing)")
      ->type_name("DIR")
      ->check(walk::path_value());
  add_port_options(sub, soak.boards.wait_for_ports);
  sub.footer(
      std::string("Verdict: with no failed trial the soak passes (exit 0), with one it fails\n"
                  "(exit 1); with --max-failure-rate it passes while failed / (passed + failed)\n"
                  "is at most PERCENT. K inconclusive runs, Ctrl-C or no trial judged make it\n"
                  "inconclusive (exit 2). Every run is saved as run-NNNN.json in DIR for compare,\n"
                  "junit, view and stats.\n\n") +
      PORTS_FOOTER);
}

void define(CLI::App& sub, Compare& compare) {
  sub.add_option("BEFORE", compare.before)->type_name("")->check(walk::path_value())->required();
  sub.add_option("AFTER", compare.after)->type_name("")->check(walk::path_value())->required();
}

// `junit` and `view` take the same words: one or more reports and an optional new file.
void define_export(CLI::App& sub, Export& options, const char* save_help) {
  sub.add_option("REPORT", options.reports)->type_name("")->check(walk::path_value())->required();
  sub.add_option("--save", options.save, save_help)->type_name("SAVE")->check(walk::path_value());
}

void define(CLI::App& sub, Junit& junit) {
  define_export(sub, junit, "Also write the XML to a new file, without overwriting anything");
}

void define(CLI::App& sub, View& view) {
  define_export(sub, view, "Also write the page to a new file, without overwriting anything");
}

void define(CLI::App& sub, Stats& stats) {
  sub.add_option("REPORT", stats.reports)->type_name("")->check(walk::path_value());
  sub.add_option("--before", stats.before, "Reports from before a change; give --after too")
      ->type_name("REPORT")
      ->check(walk::path_value());
  sub.add_option("--after", stats.after,
                 "Reports from after it: also the change of the first fresh reading and of the "
                 "pass rate")
      ->type_name("REPORT")
      ->check(walk::path_value());
  sub.add_flag("--openmetrics", stats.openmetrics,
               "Write OpenMetrics text (for a push gateway or the textfile collector)")
      ->disable_flag_override();
}

template <class Variant>
struct RecordsOf;
template <class... Record>
struct RecordsOf<std::variant<Record...>> {
  using type = std::tuple<Record...>;
};

constexpr std::size_t SUBCOMMAND_COUNT = std::variant_size_v<CliCommand>;

// The whole command surface, with the variables the parser writes into.
struct Definition {
  CLI::App app{ABOUT, "tavrik"};
  bool json = false;
  RecordsOf<CliCommand>::type records;
  std::array<CLI::App*, SUBCOMMAND_COUNT> commands{};
  std::string help_topic;
  CLI::App* help_cmd = nullptr;
  // Every subcommand word, "help" last: what `help` takes and what a mistyped one is matched to.
  std::vector<std::string> topics;

  // The parser keeps pointers to the members above.
  Definition(const Definition&) = delete;
  Definition& operator=(const Definition&) = delete;

  // Only the subcommands whose names are words of the command line get their arguments: no
  // other one can be selected, and the top-level help shows just their names and about texts.
  Definition(std::span<const SubcommandInfo> subcommands, std::span<const char* const> words) {
    assert(subcommands.size() == SUBCOMMAND_COUNT);
    // Subcommands take the formatter that exists when they are created.
    app.formatter(std::make_shared<HelpFormatter>());
    // Nor do they copy a help flag that does not exist yet: each gets its own once, after its
    // arguments.
    app.set_help_flag();

    add_subcommands(subcommands, words, std::make_index_sequence<SUBCOMMAND_COUNT>{});

    for (const SubcommandInfo& info : subcommands) {
      topics.emplace_back(info.name);
    }
    topics.emplace_back("help");
    help_cmd = app.add_subcommand("help", "Print this help, or the help of the named subcommand");
    help_cmd->add_option("SUBCOMMAND", help_topic)->type_name("")->check(member_of(topics));
    add_json_flag(*help_cmd, json);
    move_help_last(*help_cmd);

    add_json_flag(app, json);
    move_help_last(app);
    app.set_version_flag("-V,--version", "tavrik " + std::string(CLI_VERSION));
    // Set after the subcommands, which would otherwise copy it into their own help.
    app.footer(FOOTER);
    // Unknown words must be reported as such, which CLI11 only does when a subcommand is
    // optional; the missing subcommand is checked after parsing instead.
    app.require_subcommand(0, 1);
  }

  template <std::size_t... I>
  void add_subcommands(std::span<const SubcommandInfo> subcommands,
                       std::span<const char* const> words, std::index_sequence<I...>) {
    (add_subcommand(subcommands[I], words, std::get<I>(records), commands[I]), ...);
  }

  template <class Record>
  void add_subcommand(const SubcommandInfo& info, std::span<const char* const> words,
                      Record& record, CLI::App*& where) {
    where = app.add_subcommand(std::string(info.name), std::string(info.about));
    if (std::none_of(words.begin(), words.end(),
                     [&info](const char* word) { return word != nullptr && info.name == word; })) {
      return;
    }
    define(*where, record);
    add_json_flag(*where, json);
    move_help_last(*where);
  }

  // The record of the subcommand that was parsed, at that subcommand's position.
  CliCommand command() const { return command(std::make_index_sequence<SUBCOMMAND_COUNT>{}); }

  template <std::size_t... I>
  CliCommand command(std::index_sequence<I...>) const {
    const CLI::App* chosen = app.get_subcommands().front();
    std::optional<CliCommand> out;
    ((chosen == commands[I] ? void(out.emplace(std::in_place_index<I>, std::get<I>(records)))
                            : void()),
     ...);
    assert(out.has_value());
    return std::move(*out);
  }

  // Help and usage show the subcommand as required, which it is.
  void show_subcommand_required() { app.require_subcommand(1); }

  const CLI::App& deepest_selected() const {
    const CLI::App* current = &app;
    while (!current->get_subcommands().empty()) {
      current = current->get_subcommands().front();
    }
    return *current;
  }

  std::string help_text(const CLI::App& which) const {
    return which.get_formatter()->make_help(&which, usage_name(which), CLI::AppFormatMode::Normal);
  }

  static std::string usage_name(const CLI::App& which) {
    return which.get_parent() == nullptr ? which.get_name() : "tavrik " + which.get_name();
  }

  // A mistyped word sends CLI11 on to whatever it then misses ("--target is required" for
  // --taget), so the first word that no command knows is named instead, in the order given:
  // an option of the command it was given to, or, before any subcommand, the subcommand word.
  // Words after "--" are only ever values.
  std::optional<std::string> unknown_word() const {
    std::vector<const CLI::App*> levels = {&app};
    if (!app.get_subcommands().empty()) {
      levels.push_back(app.get_subcommands().front());
    }
    for (const CLI::App* level : levels) {
      bool values_only = false;
      for (const std::string& word : level->remaining()) {
        if (values_only) {
          continue;
        }
        if (word == "--") {
          values_only = true;
        } else if (word.size() > 1 && word.front() == '-') {
          const std::string name = word.substr(0, word.find('='));
          return unknown_message("option", name, option_spellings(*level));
        } else if (level == &app && app.get_subcommands().empty()) {
          return unknown_message("subcommand", word, topics);
        }
      }
    }
    return std::nullopt;
  }

  // The parser's text-mode error: the message, the usage line of the command being parsed and a
  // hint to ask for help.
  std::string error_text(const CLI::Error& e) const {
    const CLI::App& where = deepest_selected();
    return unknown_word().value_or(e.what()) + "\n" +
           HelpFormatter().make_usage(&where, usage_name(where)) +
           "Run with --help for more information.\n";
  }

  ParserExit help_exit(const CLI::App& which) const {
    ParserExit exit;
    exit.code = 0;
    exit.help_or_version = true;
    exit.out = help_text(which);
    return exit;
  }

  ParserExit error_exit(const CLI::Error& e) const {
    ParserExit exit;
    exit.code = 2;
    exit.err = error_text(e);
    return exit;
  }
};

}  // namespace

CommandDoc describe_command_line(std::span<const SubcommandInfo> subcommands) {
  // Every subcommand's name is a word, so every one gets its arguments.
  std::vector<std::string> names;
  for (const SubcommandInfo& info : subcommands) {
    names.emplace_back(info.name);
  }
  std::vector<const char*> words;
  words.reserve(names.size());
  for (const std::string& name : names) {
    words.push_back(name.c_str());
  }
  auto definition = std::make_unique<Definition>(subcommands, words);
  definition->show_subcommand_required();
  CommandDoc doc = walk::describe_app(definition->app);
  doc.version = "tavrik " + std::string(CLI_VERSION);
  return doc;
}

std::variant<Cli, ParserExit> parse_command_line(int argc, const char* const* argv,
                                                 std::span<const SubcommandInfo> subcommands) {
  // Built fresh per call: CLI11 keeps parse state in the app.
  const std::span<const char* const> words =
      argc < 2 || argv == nullptr
          ? std::span<const char* const>{}
          : std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1));
  auto definition = std::make_unique<Definition>(subcommands, words);
  Definition& d = *definition;

  if (argc < 2 || argv == nullptr) {
    d.show_subcommand_required();
    ParserExit exit;
    exit.code = 2;
    exit.err = d.help_text(d.app);
    return exit;
  }

  try {
    d.app.parse(argc, argv);
    if (d.app.get_subcommands().empty()) {
      // Words after "--" are never subcommand names, and CLI11 keeps them without complaint.
      if (!d.app.remaining().empty()) {
        throw CLI::ExtrasError(d.app.remaining());
      }
      throw CLI::RequiredError::Subcommand(1);
    }
  } catch (const CLI::CallForHelp&) {
    d.show_subcommand_required();
    return d.help_exit(d.deepest_selected());
  } catch (const CLI::CallForVersion& e) {
    ParserExit exit;
    exit.code = 0;
    exit.help_or_version = true;
    exit.out = std::string(e.what()) + "\n";
    return exit;
  } catch (const CLI::ParseError& e) {
    d.show_subcommand_required();
    return d.error_exit(e);
  }

  if (d.help_cmd->parsed()) {
    d.show_subcommand_required();
    if (d.help_topic.empty()) {
      return d.help_exit(d.app);
    }
    return d.help_exit(*d.app.get_subcommand(d.help_topic));
  }
  return Cli{d.command(), d.json};
}

}  // namespace tavrik::cli
