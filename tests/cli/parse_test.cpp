#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "main/dispatch.hpp"

namespace tavrik::cli {
namespace {

std::variant<Cli, ParserExit> parse(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"tavrik"};
  for (const auto& w : words) {
    argv.push_back(w.c_str());
  }
  return parse_command_line(static_cast<int>(argv.size()), argv.data(), app::subcommands());
}

std::string joined(const std::vector<std::string>& words) {
  std::string s = "tavrik";
  for (const auto& w : words) {
    s += " [" + w + "]";
  }
  return s;
}

Boards boards(std::optional<std::uint16_t> repeat = std::nullopt, bool arm = false,
              std::optional<std::string> save = std::nullopt,
              std::optional<std::string> log = std::nullopt) {
  return Boards{"/dev/A", "/dev/B", arm, repeat, std::move(save), std::move(log)};
}

TEST(ParseCommandLine, FillsTheRecords) {
  struct Row {
    std::vector<std::string> words;
    Cli want;
  };
  const std::vector<Row> rows = {
      {{"doctor"}, {Doctor{}, false}},
      {{"doctor", "--json"}, {Doctor{}, true}},
      {{"doctor", "--verbose"}, {Doctor{true}, false}},
      {{"--json", "doctor", "--verbose"}, {Doctor{true}, true}},
      // The scenario defaults to fixed; --json is the same flag before and after the name.
      {{"demo"}, {Demo{Scenario::Fixed, std::nullopt, std::nullopt}, false}},
      {{"demo", "fixed"}, {Demo{Scenario::Fixed, std::nullopt, std::nullopt}, false}},
      {{"demo", "--json", "fixed"}, {Demo{Scenario::Fixed, std::nullopt, std::nullopt}, true}},
      {{"--json", "demo", "fixed"}, {Demo{Scenario::Fixed, std::nullopt, std::nullopt}, true}},
      {{"--json", "demo", "--json"}, {Demo{Scenario::Fixed, std::nullopt, std::nullopt}, true}},
      {{"demo", "stale"}, {Demo{Scenario::Stale, std::nullopt, std::nullopt}, false}},
      {{"demo", "reboot", "--save", "r.json"},
       {Demo{Scenario::Reboot, std::nullopt, "r.json"}, false}},
      // Any 32-bit deadline parses; 0 is present, not absent; leading zeros are still decimal.
      {{"demo", "--deadline-ms", "500"}, {Demo{Scenario::Fixed, 500, std::nullopt}, false}},
      {{"demo", "--deadline-ms", "0"}, {Demo{Scenario::Fixed, 0, std::nullopt}, false}},
      {{"demo", "--deadline-ms", "010"}, {Demo{Scenario::Fixed, 10, std::nullopt}, false}},
      {{"demo", "--deadline-ms=4294967295", "stale"},
       {Demo{Scenario::Stale, 4294967295U, std::nullopt}, false}},
      {{"demo", "--", "reboot"}, {Demo{Scenario::Reboot, std::nullopt, std::nullopt}, false}},
      {{"check", "--tester", "/dev/P"},
       {Check{"/dev/P", false, 2000, 1, std::nullopt, std::nullopt}, false}},
      {{"check", "--tester", "/dev/P", "--arm", "--outage-ms", "1000", "--repeat", "100", "--save",
        "c.json"},
       {Check{"/dev/P", true, 1000, 100, "c.json", std::nullopt}, false}},
      {{"check", "--tester", "/dev/P", "--log", "t.log"},
       {Check{"/dev/P", false, 2000, 1, std::nullopt, "t.log"}, false}},
      {{"check", "--outage-ms=120000", "--repeat=1", "--tester=P"},
       {Check{"P", false, 120000, 1, std::nullopt, std::nullopt}, false}},
      // A selector is plain text here; so is any port.
      {{"check", "--tester", "usb:serial=A0:B1:C2", "--wait-for-ports", "86400"},
       {Check{"usb:serial=A0:B1:C2", false, 2000, 1, std::nullopt, std::nullopt, 86400}, false}},
      {{"plan"}, {Plan{std::nullopt}, false}},
      {{"plan", "--json"}, {Plan{std::nullopt}, true}},
      // Paths are taken literally.
      {{"plan", "./a/../b c.yaml"}, {Plan{"./a/../b c.yaml"}, false}},
      {{"plan", "--", "--json"}, {Plan{"--json"}, false}},
      {{"run", "case.yaml", "--tester", "/dev/A", "--target", "/dev/B"},
       {cli::Run{"case.yaml", boards()}, false}},
      // The trial count override is range-checked later, with the case.
      {{"run", "--target", "/dev/B", "case.yaml", "--repeat", "0", "--tester", "/dev/A"},
       {cli::Run{"case.yaml", boards(0)}, false}},
      {{"--json", "run", "case.yaml", "--tester", "/dev/A", "--target", "/dev/B", "--repeat",
        "65535", "--arm", "--save", "r.json"},
       {cli::Run{"case.yaml", boards(65535, true, "r.json")}, true}},
      {{"replay", "old.json", "--tester", "/dev/A", "--target", "/dev/B", "--arm"},
       {Replay{"old.json", boards(std::nullopt, true)}, false}},
      {{"replay", "old.json", "--tester", "/dev/A", "--target", "/dev/B", "--repeat", "7",
        "--json"},
       {Replay{"old.json", boards(7)}, true}},
      {{"replay", "old.json", "--tester", "/dev/A", "--target", "/dev/B", "--log", "t.log"},
       {Replay{"old.json", boards(std::nullopt, false, std::nullopt, "t.log")}, false}},
      {{"run", "c.yaml", "--tester", "/dev/A", "--target", "/dev/B", "--log=t.log", "--save", "r"},
       {cli::Run{"c.yaml", boards(std::nullopt, false, "r", "t.log")}, false}},
      {{"replay", "old.json", "--tester", "/dev/A", "--target", "/dev/B", "--wait-for-ports", "0"},
       {Replay{"old.json", boards()}, false}},
      {{"run", "c.yaml", "--tester", "/dev/A", "--target", "/dev/B", "--wait-for-ports=030"},
       {cli::Run{"c.yaml",
                 Boards{"/dev/A", "/dev/B", false, std::nullopt, std::nullopt, std::nullopt, 30}},
        false}},
      // Other subcommands' names are plain values here.
      {{"run", "demo", "--tester", "doctor", "--target", "check"},
       {cli::Run{"demo",
                 Boards{"doctor", "check", false, std::nullopt, std::nullopt, std::nullopt}},
        false}},
      {{"plan", "--", "run"}, {Plan{"run"}, false}},
      {{"compare", "before.json", "after.json"}, {Compare{"before.json", "after.json"}, false}},
      {{"compare", "--json", "a", "b"}, {Compare{"a", "b"}, true}},
      {{"junit", "a.json"}, {Junit{{{"a.json"}, std::nullopt}}, false}},
      {{"junit", "a.json", "--save", "ci.xml", "b.json", "--json", "a.json"},
       {Junit{{{"a.json", "b.json", "a.json"}, "ci.xml"}}, true}},
      {{"view", "--save=page.html", "--", "--json"}, {View{{{"--json"}, "page.html"}}, false}},
      {{"stats", "a.json", "b.json", "--openmetrics"},
       {Stats{{"a.json", "b.json"}, {}, {}, true}, false}},
      {{"stats", "--before", "a", "b", "--after", "c", "--json"},
       {Stats{{}, {"a", "b"}, {"c"}, false}, true}},
      {{"soak", "c.yaml", "--tester", "/dev/A", "--target", "/dev/B", "--save-dir", "runs",
        "--runs", "10", "--arm"},
       {Soak{"c.yaml", boards(std::nullopt, true), "runs", std::nullopt, 10, std::nullopt,
             std::nullopt, 3},
        false}},
      {{"soak", "c.yaml", "--tester", "/dev/A", "--target", "/dev/B", "--save-dir", "runs", "--for",
        "1h30m", "--max-failure-rate", "2.5", "--max-inconclusive", "7", "--log-dir", "logs",
        "--repeat", "100"},
       {Soak{"c.yaml", boards(100), "runs", "logs", std::nullopt, 5400, 2500, 7}, false}},
      {{"soak", "c.yaml", "--tester", "usb:serial=A0", "--target", "/dev/B", "--save-dir", "runs",
        "--runs", "1", "--wait-for-ports", "600"},
       {Soak{
            "c.yaml",
            Boards{"usb:serial=A0", "/dev/B", false, std::nullopt, std::nullopt, std::nullopt, 600},
            "runs", std::nullopt, 1, std::nullopt, std::nullopt, 3},
        false}},
  };
  for (const auto& row : rows) {
    auto got = parse(row.words);
    const Cli* cli = std::get_if<Cli>(&got);
    ASSERT_NE(cli, nullptr) << joined(row.words) << ": " << std::get<ParserExit>(got).err;
    EXPECT_EQ(cli->command.index(), row.want.command.index()) << joined(row.words);
    EXPECT_TRUE(*cli == row.want) << joined(row.words);
  }
}

// --for and --max-failure-rate read as the help says; anything else is refused by name.
TEST(ParseCommandLine, SoakDurationsAndRates) {
  const std::vector<std::string> base = {"soak",     "c.yaml", "--tester",   "A",
                                         "--target", "B",      "--save-dir", "d"};
  auto soak_with = [&](const std::string& option, const std::string& value) {
    std::vector<std::string> words = base;
    words.push_back(option);
    words.push_back(value);
    return parse(words);
  };
  const std::pair<const char*, std::uint64_t> durations[] = {{"90s", 90},   {"45m", 2700},
                                                             {"8h", 28800}, {"1h30m", 5400},
                                                             {"2m5s", 125}, {"8760h", 31536000}};
  for (const auto& [text, seconds] : durations) {
    auto got = soak_with("--for", text);
    ASSERT_TRUE(std::holds_alternative<Cli>(got)) << text << std::get<ParserExit>(got).err;
    EXPECT_EQ(std::get<Soak>(std::get<Cli>(got).command).for_seconds, seconds) << text;
  }
  const std::pair<const char*, std::uint32_t> rates[] = {
      {"0", 0}, {"5", 5000}, {"2.5", 2500}, {"0.125", 125}, {"100", 100000}, {"007.10", 7100}};
  for (const auto& [text, milli] : rates) {
    auto got = soak_with("--max-failure-rate", text);
    ASSERT_TRUE(std::holds_alternative<Cli>(got)) << text << std::get<ParserExit>(got).err;
    EXPECT_EQ(std::get<Soak>(std::get<Cli>(got).command).max_failure_rate_milli, milli) << text;
  }
  for (const char* text : {"", "90", "s", "1x", "-5m", "1.5h", "0s", "8761h", "1h 30m"}) {
    auto got = soak_with("--for", text);
    ASSERT_TRUE(std::holds_alternative<ParserExit>(got)) << text;
    EXPECT_TRUE(std::get<ParserExit>(got).err.starts_with("--for: Value ")) << text;
  }
  for (const char* text : {"", "100.001", "101", "1.2345", "5%", "-1", ".5", "5.", "1e2"}) {
    auto got = soak_with("--max-failure-rate", text);
    ASSERT_TRUE(std::holds_alternative<ParserExit>(got)) << text;
    EXPECT_TRUE(std::get<ParserExit>(got).err.starts_with("--max-failure-rate: Value ")) << text;
  }
}

TEST(ParseCommandLine, HelpAndVersionAreExitsWithCodeZero) {
  const std::vector<std::vector<std::string>> rows = {
      {"--help"},
      {"-h"},
      {"help"},
      {"--json", "--help"},
      {"demo", "--help"},
      {"help", "demo"},
      {"-h", "check"},
      {"--version"},
      {"-V"},
      {"--version", "--json"},
  };
  for (const auto& words : rows) {
    auto got = parse(words);
    const ParserExit* exit = std::get_if<ParserExit>(&got);
    ASSERT_NE(exit, nullptr) << joined(words);
    EXPECT_EQ(exit->code, 0) << joined(words);
    EXPECT_TRUE(exit->help_or_version) << joined(words);
    EXPECT_FALSE(exit->out.empty()) << joined(words);
    EXPECT_EQ(exit->err, "") << joined(words);
  }
}

TEST(ParseCommandLine, ErrorsAreExitsWithCodeTwoOnStderr) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"--json"},
      {"bogus"},
      {"demo", "Fixed"},
      {"demo", "--version"},
      {"run"},
      {"check", "--arm"},
      {"check", "--tester", "P", "--repeat", "101"},
      {"check", "--tester", "P", "--wait-for-ports", "86401"},
      {"check", "--tester", "P", "--wait-for-ports", "-1"},
      {"run", "c.yaml", "--tester", "A", "--target", "B", "--wait-for-ports", "1.5"},
  };
  for (const auto& words : rows) {
    auto got = parse(words);
    const ParserExit* exit = std::get_if<ParserExit>(&got);
    ASSERT_NE(exit, nullptr) << joined(words);
    EXPECT_EQ(exit->code, 2) << joined(words);
    EXPECT_FALSE(exit->help_or_version) << joined(words);
    EXPECT_EQ(exit->out, "") << joined(words);
    EXPECT_FALSE(exit->err.empty()) << joined(words);
  }
}

// Each call starts from a clean definition: nothing of one parse leaks into the next.
TEST(ParseCommandLine, RepeatedCallsAreIndependent) {
  auto first = parse({"check", "--tester", "P", "--arm", "--outage-ms", "5000"});
  ASSERT_TRUE(std::holds_alternative<Cli>(first));
  auto second = parse({"check", "--tester", "Q"});
  ASSERT_TRUE(std::holds_alternative<Cli>(second));
  EXPECT_TRUE(std::get<Cli>(second) ==
              (Cli{Check{"Q", false, 2000, 1, std::nullopt, std::nullopt}, false}));
}

TEST(RawJsonRequest, OnlyTheExactWordCounts) {
  struct Row {
    std::vector<const char*> argv;
    bool want;
  };
  const std::vector<Row> rows = {
      {{"tavrik", "demo"}, false},
      {{"tavrik", "demo", "--json"}, true},
      {{"--json"}, true},
      {{"tavrik", "--json=true", "demo"}, false},
      {{"tavrik", "--JSON", "demo"}, false},
      {{"tavrik", "plan", "--", "--json"}, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(raw_json_request(static_cast<int>(row.argv.size()), row.argv.data()), row.want)
        << row.argv.back();
  }
}

}  // namespace
}  // namespace tavrik::cli
