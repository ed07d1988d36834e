// The manual pages the build writes, read by mandoc and by man (groff), and held to what the
// parsers take: tavrik's own help and tavrik-sim's help and catalogue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/shells.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

// Both paths are set during static initialization, before main and any test, so docs_dir() must
// not come to rely on something a fixture sets up.
const fs::path TAVRIK_PAGE = docs_dir() / "tavrik.1";
const fs::path SIM_PAGE = docs_dir() / "tavrik-sim.1";

// The page as a terminal shows it, without bold and underline, every run of white space made
// one space so that wrapped lines read as one text.
std::string rendered(const fs::path& page) {
  // Tests that come through here name mandoc in TAVRIK_REQUIRE_TOOL first.
  const RunOutput out = run_program(find_tool("mandoc"), {"-Tutf8", page.string()});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  // Bold and underline are a character, a backspace and the character or "_" again.
  std::string plain;
  // A bold "e" arrives as e, backspace, e: the backspace takes the first copy back and the second
  // is kept. An underlined letter loses its "_" in the same way.
  for (char c : out.out) {
    if (c != '\b') {
      plain += c;
      continue;
    }
    // One backspace stands for a whole character, which in UTF-8 may be several bytes.
    // Continuation bytes have the form 10xxxxxx, so for an en dash (E2 80 93) this loop drops 93
    // and 80, and the pop after it drops the lead byte E2.
    while (!plain.empty() && (static_cast<unsigned char>(plain.back()) & 0xC0) == 0x80) {
      plain.pop_back();
    }
    // A backspace with nothing before it is ignored; pop_back() on an empty string is undefined.
    if (!plain.empty()) {
      plain.pop_back();
    }
  }
  // Line breaks and indentation are still in place, and part() needs them to tell headings from
  // text. Callers pass the result through flattened() when they compare sentences.
  return plain;
}

// Extraction by words drops leading and trailing white space too: "Default:\n     2000." becomes
// "Default: 2000.", and blank text becomes "".
std::string flattened(const std::string& text) {
  std::istringstream words(text);
  std::string out;
  std::string word;
  while (words >> word) {
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// The text of a section (a heading at the left margin) or, inside COMMANDS, of a subcommand (a
// heading indented by three), up to the next heading of the same kind or a higher one.
std::string part(const std::string& text, const std::string& heading, std::size_t indent) {
  std::istringstream lines(text);
  std::string line;
  std::string body;
  bool inside = false;
  while (std::getline(lines, line)) {
    const auto first = line.find_first_not_of(' ');
    // With indent 0 only column 0 counts, so the body of COMMANDS keeps its subcommand headings
    // for a second call with indent 3. That call stops at column 0 or 3. A line with two spaces in
    // a row after its start is text, which rules out title and footer lines set in columns.
    const bool is_heading = first != std::string::npos && first <= indent &&
                            (first == 0 || first == 3) &&
                            line.find("  ", first) == std::string::npos;
    // Tested before the match below, so the wanted heading does not end its own section and a
    // later heading of the same name is not reached.
    if (is_heading && inside) {
      break;
    }
    if (is_heading && first == indent && line.substr(first) == heading) {
      inside = true;
    } else if (inside) {
      body += line + "\n";
    }
  }
  // The heading itself is left out. A heading that is not found gives "", the same as one with
  // nothing under it.
  return body;
}

// The words of a text with the brackets and punctuation that stand around an option's name.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    const auto start = word.find_first_not_of("[(");
    const auto end = word.find_last_not_of("]),.;:");
    // A word of punctuation alone is dropped: "..." has no end, and "[]" has its end (0) before
    // its start (1). "[--repeat" gives "--repeat".
    if (start != std::string::npos && end != std::string::npos && end >= start) {
      words.push_back(word.substr(start, end - start + 1));
    }
  }
  return words;
}

TEST(ManualPage, MandocAndGroffFindNothingToWarnAbout) {
  TAVRIK_REQUIRE_TOOL("mandoc");
  TAVRIK_REQUIRE_TOOL("man");
  for (const fs::path& page : {TAVRIK_PAGE, SIM_PAGE}) {
    const RunOutput lint = run_program(find_tool("mandoc"), {"-Tlint", page.string()});
    EXPECT_EQ(lint.exit_code, 0) << page;
    // Both streams are joined because a message on either one is a failure.
    EXPECT_EQ(lint.out + lint.err, "") << page;
    // As lintian has man check a page.
    const RunOutput man = run_program(
        "/usr/bin/env", {"LC_ALL=C.UTF-8", "MANWIDTH=80", find_tool("man"), "--warnings", "-E",
                         "UTF-8", "-l", "-Tutf8", "-Z", page.string()});
    EXPECT_EQ(man.exit_code, 0) << page;
    EXPECT_EQ(man.err, "") << page;
    // Silence on stderr would also fit a run that formatted nothing, so there must be output as
    // well.
    EXPECT_NE(man.out, "") << page;
  }
}

TEST(ManualPage, HasTheSectionsOfAManualPageInOrder) {
  TAVRIK_REQUIRE_TOOL("mandoc");
  const std::string text = rendered(TAVRIK_PAGE);
  std::size_t at = 0;
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS",
                              "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}) {
    // The newlines on both sides make this match a whole line at the left margin, not the same
    // word inside a sentence.
    const auto found = text.find("\n" + std::string(heading) + "\n", at);
    // This has to end the test: npos + 1 wraps to 0, and the later searches would start again from
    // the top and no longer check the order.
    ASSERT_NE(found, std::string::npos) << heading << " missing or out of order";
    at = found + 1;
  }
  EXPECT_EQ(flattened(part(text, "NAME", 0)),
            "tavrik - Test an ESP32 access point, measure two-board recovery, or simulate "
            "offline");
  // MatchesRegex must match the whole text, so the section has to open with status 0 and give 1
  // and 2 after it in that order.
  EXPECT_THAT(flattened(part(text, "EXIT STATUS", 0)),
              ::testing::MatchesRegex("0 Passed: .* 1 Failed: .* 2 Inconclusive, or invalid .*"));
}

TEST(ManualPage, ListsEverySubcommandWithEveryOptionItsHelpLists) {
  TAVRIK_REQUIRE_TOOL("mandoc");
  const std::string text = rendered(TAVRIK_PAGE);
  const std::string commands = part(text, "COMMANDS", 0);
  const std::vector<std::string> global = words_of(part(text, "OPTIONS", 0));
  for (const std::string& option : help_options("")) {
    EXPECT_THAT(global, ::testing::Contains(option)) << "OPTIONS lacks " << option;
  }
  const std::vector<std::string> top = help_options("");
  const std::string synopsis = part(text, "SYNOPSIS", 0);
  for (const std::string& sub : help_subcommands()) {
    EXPECT_NE(synopsis.find("tavrik " + sub), std::string::npos) << "SYNOPSIS lacks " << sub;
    // Searched in COMMANDS rather than the whole page, so that a line indented by three in another
    // section cannot be taken for the subcommand.
    const std::string section = part(commands, sub, 3);
    ASSERT_NE(section, "") << "COMMANDS lacks " << sub;
    // Options are compared as whole words, so a longer option that merely begins with the same
    // letters does not count.
    const std::vector<std::string> words = words_of(section);
    for (const std::string& option : help_options(sub)) {
      // The options every subcommand shares with the program are under OPTIONS.
      const bool shared = std::find(top.begin(), top.end(), option) != top.end();
      if (!shared) {
        EXPECT_THAT(words, ::testing::Contains(option)) << sub << " lacks " << option;
      }
    }
  }
}

TEST(ManualPage, GivesTheValuesRangesAndDefaultsTheParserHolds) {
  TAVRIK_REQUIRE_TOOL("mandoc");
  const std::string commands = part(rendered(TAVRIK_PAGE), "COMMANDS", 0);
  // The texts are written with single spaces because they are sought in flattened text, wherever
  // mandoc wraps the lines.
  const struct {
    const char* subcommand;
    const char* text;
  } cases[] = {
      {"check",
       "--outage-ms OUTAGE_MS Time offline per cycle, in milliseconds. A whole number "
       "from 1000 to 120000. Default: 2000."},
      {"check", "--repeat REPEAT Number of cycles. A whole number from 1 to 100. Default: 1."},
      {"check",
       "--tester TESTER Serial port of the ESP32 running tavrik tester firmware. A "
       "serial device such as /dev/ttyACM0 or a link under /dev/serial/by-id/, "
       "rfc2217://HOST:PORT, or a USB port named by who it is, usb:KEY=VALUE[,...] with the "
       "keys serial, id, location and interface (tavrik doctor --verbose shows each port's). "
       "Required."},
      {"check",
       "--wait-for-ports SECONDS Wait up to SECONDS for a port that is in use (0–86400). A "
       "whole number from 0 to 86400."},
      {"demo", "SCENARIO One of stale, fixed or reboot. Default: fixed."},
      {"demo",
       "--deadline-ms DEADLINE_MS Override the simulated recovery deadline (1000–60000 "
       "ms). A whole number."},
      {"run",
       "tavrik run CASE --tester TESTER --target TARGET [--arm] [--repeat REPEAT] "
       "[--save SAVE] [--log LOG]"},
      {"run", "--repeat REPEAT Replace the case trial count (1–100). A whole number."},
      {"junit", "REPORT ... A file. One or more."},
      {"stats", "--before REPORT ... Reports from before a change; give --after too. One or more."},
      {"help",
       "SUBCOMMAND One of doctor, check, demo, plan, run, replay, soak, compare, junit, "
       "view, stats or help."},
  };
  for (const auto& c : cases) {
    // A subcommand without a section yields "" and fails here, and the remaining cases still run.
    EXPECT_THAT(flattened(part(commands, c.subcommand, 3)), ::testing::HasSubstr(c.text))
        << c.subcommand;
  }
}

TEST(ManualPage, SimulatorPageHasEveryOptionAndEveryScenario) {
  TAVRIK_REQUIRE_TOOL("mandoc");
  ASSERT_NE(sim_binary(), "") << "tavrik-sim is built with the tests";
  const std::string text = rendered(SIM_PAGE);
  const std::vector<std::string> options = words_of(part(text, "OPTIONS", 0));
  const RunOutput help = run_program(sim_binary(), {"--help"});
  std::istringstream help_lines(help.out);
  std::string line;
  int listed = 0;
  while (std::getline(help_lines, line)) {
    if (line.starts_with("  -")) {
      // For "  -h,--help  ..." the next space is at 11, so 9 characters from position 2 give
      // "-h,--help", which is then split at the comma. With no space after the names, the count is
      // huge and substr() stops at the end of the line.
      std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
      std::string name;
      while (std::getline(names, name, ',')) {
        EXPECT_THAT(options, ::testing::Contains(name)) << "OPTIONS lacks " << name;
        ++listed;
      }
    }
  }
  // Without this floor, help in another layout would match no line and the loop would pass having
  // checked nothing. Each spelling counts, so "-h,--help" adds two.
  EXPECT_GT(listed, 10);
  const std::string scenarios = flattened(part(text, "SCENARIOS", 0));
  const RunOutput list = run_program(sim_binary(), {"--list"});
  std::istringstream entries(list.out);
  while (std::getline(entries, line)) {
    const std::string name = line.substr(0, line.find(' '));
    // The padding between name and summary goes, so one space joins them as in the flattened page.
    const std::string summary = flattened(line.substr(name.size()));
    EXPECT_THAT(scenarios, ::testing::HasSubstr(name + " " + summary)) << name;
  }
}

}  // namespace
}  // namespace tavrik::testing
