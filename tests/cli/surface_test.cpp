// The walk of the parser's definition into plain records: every argument with the kind,
// value name, range, choices and default the parser gives it.
#include "cli/surface.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/dispatch.hpp"

namespace tavrik::cli {
namespace {

const CommandDoc& subcommand(const CommandDoc& program, const std::string& name) {
  for (const CommandDoc& sub : program.subcommands) {
    if (sub.name == name) {
      return sub;
    }
  }
  throw std::runtime_error("no subcommand " + name);
}

const ArgumentDoc& argument(const CommandDoc& command, const std::string& name) {
  for (const ArgumentDoc& a : command.arguments) {
    if (a.names.back() == name) {
      return a;
    }
  }
  throw std::runtime_error(command.name + " has no " + name);
}

TEST(DescribeCommandLine, HasTheProgramAndEverySubcommandInHelpOrder) {
  const CommandDoc program = describe_command_line(app::subcommands());
  EXPECT_EQ(program.name, "tavrik");
  EXPECT_EQ(program.version, "tavrik 0.1.0-alpha.1");
  EXPECT_EQ(program.about,
            "Test an ESP32 access point, measure two-board recovery, or simulate offline");
  EXPECT_EQ(program.footer,
            "Start here: tavrik demo fixed\n"
            "Exit codes: 0 passed, 1 failed, 2 inconclusive or invalid input.");
  std::vector<std::string> names;
  for (const CommandDoc& sub : program.subcommands) {
    names.push_back(sub.name);
  }
  std::vector<std::string> want;
  for (const SubcommandInfo& info : app::subcommands()) {
    want.emplace_back(info.name);
  }
  want.emplace_back("help");
  EXPECT_EQ(names, want);
  std::vector<std::vector<std::string>> top;
  for (const ArgumentDoc& a : program.arguments) {
    top.push_back(a.names);
  }
  EXPECT_EQ(top, (std::vector<std::vector<std::string>>{
                     {"--json"}, {"-h", "--help"}, {"-V", "--version"}}));
  // Every subcommand, even one whose name is not on the command line, has its arguments.
  for (const CommandDoc& sub : program.subcommands) {
    EXPECT_EQ(sub.arguments.back().names, (std::vector<std::string>{"-h", "--help"})) << sub.name;
  }
}

TEST(DescribeCommandLine, GivesEachArgumentItsKindRangeChoicesAndDefault) {
  const CommandDoc program = describe_command_line(app::subcommands());
  struct Row {
    std::string subcommand;
    ArgumentDoc want;
  };
  const std::vector<Row> rows = {
      {"check",
       {{"--outage-ms"},
        false,
        ValueKind::Number,
        "OUTAGE_MS",
        "Time offline per cycle, in milliseconds",
        false,
        false,
        "2000",
        {},
        NumberRange{1000, 120000}}},
      {"check",
       {{"--repeat"},
        false,
        ValueKind::Number,
        "REPEAT",
        "Number of cycles",
        false,
        false,
        "1",
        {},
        NumberRange{1, 100}}},
      {"check",
       {{"--tester"},
        false,
        ValueKind::Port,
        "TESTER",
        "Serial port of the ESP32 running tavrik tester firmware",
        true,
        false,
        std::nullopt,
        {},
        std::nullopt}},
      {"check",
       {{"--arm"},
        false,
        ValueKind::None,
        "",
        "Allow cycling the tester's access point",
        false,
        false,
        std::nullopt,
        {},
        std::nullopt}},
      {"demo",
       {{"SCENARIO"},
        true,
        ValueKind::Choice,
        "SCENARIO",
        "",
        false,
        false,
        "fixed",
        {"stale", "fixed", "reboot"},
        std::nullopt}},
      {"demo",
       {{"--deadline-ms"},
        false,
        ValueKind::Number,
        "DEADLINE_MS",
        "Override the simulated recovery deadline (1000–60000 ms)",
        false,
        false,
        std::nullopt,
        {},
        std::nullopt}},
      {"run",
       {{"CASE"}, true, ValueKind::Path, "CASE", "", true, false, std::nullopt, {}, std::nullopt}},
      {"run",
       {{"--target"},
        false,
        ValueKind::Port,
        "TARGET",
        "Port of the instrumented firmware under test",
        true,
        false,
        std::nullopt,
        {},
        std::nullopt}},
      {"replay",
       {{"--repeat"},
        false,
        ValueKind::Number,
        "REPEAT",
        "Replace the case trial count (1–100)",
        false,
        false,
        std::nullopt,
        {},
        std::nullopt}},
      {"replay",
       {{"--log"},
        false,
        ValueKind::Path,
        "LOG",
        "Write a timed transcript of both boards' lines to a new file",
        false,
        false,
        std::nullopt,
        {},
        std::nullopt}},
      {"view",
       {{"REPORT"},
        true,
        ValueKind::Path,
        "REPORT",
        "",
        true,
        true,
        std::nullopt,
        {},
        std::nullopt}},
      {"help",
       {{"SUBCOMMAND"},
        true,
        ValueKind::Choice,
        "SUBCOMMAND",
        "",
        false,
        false,
        std::nullopt,
        {"doctor", "check", "demo", "plan", "run", "replay", "soak", "compare", "junit", "view",
         "stats", "help"},
        std::nullopt}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(argument(subcommand(program, row.subcommand), row.want.names.back()), row.want)
        << row.subcommand << " " << row.want.names.back();
  }
}

}  // namespace
}  // namespace tavrik::cli
