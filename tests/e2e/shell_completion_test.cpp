// The completion scripts the build writes, run by the shells themselves: bash with
// bash-completion, zsh's completion system, fish. Each must offer what the parser takes, which
// tavrik's own help shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/shells.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;

// Every /dev/tty* and /dev/serial/by-id/* there is, as the port completion must offer them.
std::vector<std::string> ports() {
  // The expected ports are read from the machine at run time, since they differ from one host to
  // the next. The filter looks at the file name alone, so plain /dev/tty counts as well as
  // /dev/ttyS0.
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/dev")) {
    if (entry.path().filename().string().starts_with("tty")) {
      found.push_back(entry.path().string());
    }
  }
  // Passing an error code keeps the iterator from throwing when the folder is absent, as it is on
  // a machine with no USB serial port. The loop then runs zero times and only the /dev/tty* names
  // are expected.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ignored)) {
    found.push_back(entry.path().string());
  }
  return found;
}

// A command line cut off where the user would press Tab, and the words the shell must offer there.
// The order of the words does not matter, but a missing, extra or doubled word fails. An empty
// list means that nothing may be offered.
struct Case {
  std::string line;
  std::vector<std::string> want;
};

// A folder with a case, a report and a folder of runs, to complete file names in.
class Completion : public ::testing::Test {
 protected:
  // The names are chosen to show filtering by prefix: "r" leaves run.json and runs, "c" leaves
  // case.yaml alone, and no prefix gives all three. A file added here must also be added to the
  // cases that complete file names.
  void SetUp() override {
    m_dir.write("case.yaml", "version: 1\n");
    m_dir.write("run.json", "{}\n");
    fs::create_directory(m_dir / "runs");
  }

  // The command lines every shell must complete alike (folders without a trailing slash).
  static std::vector<Case> common_cases() {
    // Taken from the help text, so a new subcommand is expected from every shell without a change
    // here. The cases that spell out names, such as "help d", still need one if a new name shares
    // the prefix.
    std::vector<std::string> subcommands = help_subcommands();
    return {
        {"tavrik de", {"demo"}},
        {"tavrik demo ", {"stale", "fixed", "reboot"}},
        {"tavrik run x.yaml --te", {"--tester"}},
        {"tavrik replay r.json --ta", {"--target"}},
        {"tavrik ", subcommands},
        {"tavrik --json ", subcommands},
        {"tavrik help d", {"doctor", "demo"}},
        {"tavrik demo --save x ", {"stale", "fixed", "reboot"}},
        {"tavrik demo --deadline-ms 5000 f", {"fixed"}},
        {"tavrik --json demo --save ", {"case.yaml", "run.json", "runs"}},
        {"tavrik run ", {"case.yaml", "run.json", "runs"}},
        {"tavrik compare run.json r", {"run.json", "runs"}},
        {"tavrik view run.json run.json --save c", {"case.yaml"}},
        {"tavrik check --tester P --log r", {"run.json", "runs"}},
        {"tavrik check --tester /dev/", ports()},
        {"tavrik run c.yaml --tester A --target /dev/", ports()},
        {"tavrik check --outage-ms ", {}},
    };
  }

  void expect_cases(const std::vector<Case>& cases,
                    const std::function<std::vector<std::string>(const std::string&)>& complete) {
    for (const Case& c : cases) {
      std::vector<std::string> got = complete(c.line);
      for (std::string& word : got) {
        // Shells differ in whether they mark a folder with a slash, so one is dropped before
        // comparing: "runs/" becomes "runs". The size check leaves a bare "/" as it is.
        if (word.size() > 1 && word.back() == '/') {
          word.pop_back();
        }
      }
      EXPECT_THAT(got, UnorderedElementsAreArray(c.want)) << "completing \"" << c.line << "\"";
    }
  }

  // Every option that `tavrik [SUBCOMMAND] --help` lists, and nothing else, for "-".
  void expect_every_option(
      const std::function<std::vector<std::string>(const std::string&)>& complete) {
    // The program's own options come first, then those of each subcommand. Both sides are read
    // afresh, so an option that is in the help but not in the script fails here, and so does the
    // reverse.
    EXPECT_THAT(complete("tavrik -"), UnorderedElementsAreArray(help_options("")));
    for (const std::string& sub : help_subcommands()) {
      EXPECT_THAT(complete("tavrik " + sub + " -"), UnorderedElementsAreArray(help_options(sub)))
          << "the options of " << sub;
    }
  }

  TempDir m_dir;
  fs::path m_bash = docs_dir() / "tavrik.bash";
  fs::path m_fish = docs_dir() / "tavrik.fish";
};

void require_bash_completion() {
  if (!fs::exists("/usr/share/bash-completion/bash_completion")) {
    // On CI a missing package is a failure, so the bash tests cannot drop out of a CI run
    // unnoticed. Only the presence of the variable counts, not its value.
    if (std::getenv("CI") != nullptr) {
      FAIL() << "bash-completion is not installed (scripts/bootstrap test installs it)";
    }
    GTEST_SKIP() << "bash-completion is not installed (scripts/bootstrap test installs it)";
  }
}

TEST_F(Completion, BashCompletesSubcommandsOptionsScenariosFilesAndPorts) {
  require_bash_completion();
  expect_cases(common_cases(), [this](const std::string& line) {
    return bash_complete(m_bash, line, m_dir.path());
  });
  // These expectations hold for bash alone. A value joined by "=" completes like a separate one,
  // nothing is offered once the arguments are used up, and "--" leaves out the short -h.
  expect_cases(
      {{"tavrik check --save=", {"case.yaml", "run.json", "runs"}},
       {"tavrik demo fixed ", {}},
       {"tavrik compare a b ", {}},
       {"tavrik --", {"--json", "--help", "--version"}}},
      [this](const std::string& line) { return bash_complete(m_bash, line, m_dir.path()); });
}

TEST_F(Completion, BashOffersEveryOptionTheHelpLists) {
  require_bash_completion();
  expect_every_option(
      [this](const std::string& line) { return bash_complete(m_bash, line, m_dir.path()); });
}

TEST_F(Completion, ZshReadsTheScriptAndCompletesThroughCompadd) {
  TAVRIK_REQUIRE_TOOL("zsh");
  // With -n zsh parses the script without running it, so a syntax error is reported by itself and
  // not as a string of empty completions.
  const RunOutput check = run_program(find_tool("zsh"), {"-n", (docs_dir() / "_tavrik").string()});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_EQ(check.out + check.err, "");

  // zsh offers the options too where no argument is left to give.
  const std::vector<std::string> demo_options = {"--deadline-ms", "--save", "--json", "-h",
                                                 "--help"};
  expect_cases(common_cases(), [this](const std::string& line) {
    return zsh_complete(docs_dir(), line, m_dir.path());
  });
  // This differs from bash, which offers nothing for the same line, so the case cannot move to the
  // common ones.
  expect_cases({{"tavrik demo fixed ", demo_options}}, [this](const std::string& line) {
    return zsh_complete(docs_dir(), line, m_dir.path());
  });
}

TEST_F(Completion, ZshOffersEveryOptionTheHelpLists) {
  TAVRIK_REQUIRE_TOOL("zsh");
  expect_every_option(
      [this](const std::string& line) { return zsh_complete(docs_dir(), line, m_dir.path()); });
}

TEST_F(Completion, FishReadsTheScriptAndCompletes) {
  TAVRIK_REQUIRE_TOOL("fish");
  // With --no-execute fish only parses the script. The output must be empty too, so a warning
  // fails even if the exit code is 0.
  const RunOutput check = run_program(find_tool("fish"), {"--no-execute", m_fish.string()});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_EQ(check.out + check.err, "");

  expect_cases(common_cases(), [this](const std::string& line) {
    return fish_complete(m_fish, line, m_dir.path());
  });
  // Descriptions come along: the subcommand's about text.
  const RunOutput described = run_program(
      find_tool("fish"), {"--no-config", "-c",
                          "source $argv[1]; complete --do-complete 'tavrik de'", m_fish.string()});
  // fish prints a candidate, a tab and its description. The text is compared whole, so rewording
  // what the demo subcommand says about itself means changing this line.
  EXPECT_EQ(described.out, "demo\tSimulate a recovery trace. No ports are opened\n");
}

TEST_F(Completion, FishOffersEveryOptionTheHelpLists) {
  TAVRIK_REQUIRE_TOOL("fish");
  expect_every_option(
      [this](const std::string& line) { return fish_complete(m_fish, line, m_dir.path()); });
}

}  // namespace
}  // namespace tavrik::testing
