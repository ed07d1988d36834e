// The manual pages' own texts: the examples are the README's command lines, and each one is a
// command line the program's parser takes; running text of any kind survives roff.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli.hpp"
#include "main/dispatch.hpp"
#include "manual.hpp"
#include "manual_page.hpp"
#include "options.hpp"
#include "pages.hpp"
#include "support/process.hpp"
#include "support/shells.hpp"

namespace tavrik::docs {
namespace {

using testing::TempDir;

// The words of each command in a shell line, up to a redirection or the next command: what the
// program's argv would be.
std::vector<std::vector<std::string>> commands_of(const std::string& line) {
  std::vector<std::vector<std::string>> commands(1);
  std::istringstream words(line);
  std::string word;
  bool skipping = false;
  while (words >> word) {
    if (word == "&&" || word == "||" || word == "|" || word == "&") {
      commands.emplace_back();
      skipping = false;
    } else if (word == ">" || word == "<" || word == "\\") {
      skipping = word != "\\";
    } else if (!skipping) {
      commands.back().push_back(word);
    }
  }
  return commands;
}

// Every example of a page, its continued lines joined.
std::vector<std::string> example_lines(const ManualPage& page) {
  std::vector<std::string> lines;
  for (const Example& e : page.examples) {
    std::string joined;
    for (const std::string& command : e.commands) {
      joined += command;
      if (!command.ends_with("\\")) {
        lines.push_back(joined);
        joined.clear();
      }
    }
  }
  return lines;
}

TEST(ManualPages, ExamplesAreTheReadmesCommandLines) {
  const std::string readme = testing::read_file(testing::source_dir() / "README.md");
  for (const ManualPage& page : {tavrik_page("2027-01-01"), sim::sim_page("2027-01-01")}) {
    ASSERT_FALSE(page.examples.empty());
    for (const Example& e : page.examples) {
      for (const std::string& command : e.commands) {
        EXPECT_NE(readme.find(command), std::string::npos)
            << page.program.name << "'s example is not in the README: " << command;
      }
    }
  }
}

TEST(ManualPages, ExamplesParse) {
  int checked = 0;
  for (const ManualPage& page : {tavrik_page("2027-01-01"), sim::sim_page("2027-01-01")}) {
    for (const std::string& line : example_lines(page)) {
      for (const std::vector<std::string>& words : commands_of(line)) {
        std::vector<const char*> argv;
        argv.reserve(words.size());
        for (const std::string& w : words) {
          argv.push_back(w.c_str());
        }
        const int argc = static_cast<int>(argv.size());
        if (!words.empty() && words[0] == "tavrik") {
          const auto parsed = cli::parse_command_line(argc, argv.data(), app::subcommands());
          EXPECT_TRUE(std::holds_alternative<cli::Cli>(parsed)) << line;
          ++checked;
        } else if (!words.empty() && words[0] == "tavrik-sim") {
          EXPECT_TRUE(std::holds_alternative<sim::Options>(sim::parse_options(argc, argv.data())))
              << line;
          ++checked;
        }
      }
    }
  }
  EXPECT_GE(checked, 10);
}

TEST(ManualPages, TextOfAnyKindReachesTheReaderAsWritten) {
  TAVRIK_REQUIRE_TOOL("mandoc");
  ManualPage page;
  page.program.name = "probe";
  page.program.version = "probe 1.0";
  page.program.about = "A \\ backslash, an en dash – and a middle dot ·";
  cli::ArgumentDoc flag;
  flag.names = {"--dry-run"};
  // Long enough to be broken into lines, one of them starting with a period and one with an
  // apostrophe, which roff would take as requests.
  flag.help = std::string(70, 'x') + " .start " + std::string(70, 'y') + " 'quoted " +
              std::string(70, 'z') + " \\fB not bold";
  page.program.arguments.push_back(flag);
  page.date = "2027-01-01";
  page.description = {".TH in running text"};
  page.examples = {{"An option typed as is:", {"probe --dry-run -x \\n"}}};
  page.see_also = {"tavrik(1)"};
  const TempDir dir;
  const auto file = dir.write("probe.1", render_manual(page));

  const testing::RunOutput lint =
      testing::run_program(testing::find_tool("mandoc"), {"-Tlint", file.string()});
  EXPECT_EQ(lint.out + lint.err, "");
  const testing::RunOutput text =
      testing::run_program(testing::find_tool("mandoc"), {"-Tutf8", file.string()});
  std::string plain;
  for (char c : text.out) {
    if (c == '\b') {
      while (!plain.empty() && (static_cast<unsigned char>(plain.back()) & 0xC0) == 0x80) {
        plain.pop_back();
      }
      plain.pop_back();
    } else {
      plain += c;
    }
  }
  std::string flat;
  std::istringstream words(plain);
  std::string word;
  while (words >> word) {
    flat += (flat.empty() ? "" : " ") + word;
  }
  EXPECT_THAT(flat,
              ::testing::HasSubstr("probe - A \\ backslash, an en dash – and a middle dot ·"));
  EXPECT_THAT(flat, ::testing::HasSubstr(flag.help + "."));
  EXPECT_THAT(flat, ::testing::HasSubstr(".TH in running text"));
  EXPECT_THAT(flat, ::testing::HasSubstr("probe --dry-run -x \\n"));
}

}  // namespace
}  // namespace tavrik::docs
