#pragma once
// The programs that read what the build writes for installing: real shells completing a command
// line with a completion script, and the options tavrik's own help lists, to hold the generated
// files to.

#include <filesystem>
#include <string>
#include <vector>

namespace tavrik::testing {

// The folder the build writes the manual pages and completion scripts into.
std::filesystem::path docs_dir();

// For tests that need an outside program: skipped with a message where it is not installed,
// failed in CI (CI set), where scripts/bootstrap test installs every one of them.
#define TAVRIK_REQUIRE_TOOL(name)                                                         \
  do {                                                                                    \
    if (::tavrik::testing::find_tool(name).empty()) {                                     \
      if (std::getenv("CI") != nullptr) {                                                 \
        FAIL() << (name) << " is not installed (scripts/bootstrap test installs it)";     \
      }                                                                                   \
      GTEST_SKIP() << (name) << " is not installed (scripts/bootstrap test installs it)"; \
    }                                                                                     \
  } while (false)

// What bash offers for `line` (completed at its end; a trailing space starts a new word), with
// bash-completion loaded and then `script`, in `cwd`.
std::vector<std::string> bash_complete(const std::filesystem::path& script, const std::string& line,
                                       const std::filesystem::path& cwd);

// What fish offers for `line` after sourcing `script`, without descriptions.
std::vector<std::string> fish_complete(const std::filesystem::path& script, const std::string& line,
                                       const std::filesystem::path& cwd);

// The words zsh's completion system adds (compadd) for `line` and a TAB typed in an interactive
// zsh, with `fpath_dir` holding the completion function; sorted and unique.
std::vector<std::string> zsh_complete(const std::filesystem::path& fpath_dir,
                                      const std::string& line, const std::filesystem::path& cwd);

// tavrik installed under `prefix` (PREFIX/bin, PREFIX/share) works from there: it runs, man
// finds its page, and bash completes a first try's command lines from its completion script
// (`tavrik de`, `tavrik demo `, `tavrik run x.yaml --te`). Checked with gtest's EXPECTs.
void expect_installed_tool_works(const std::filesystem::path& prefix);

// The subcommands `tavrik --help` lists, in order.
std::vector<std::string> help_subcommands();

// The option names `tavrik SUBCOMMAND --help` lists ("--tester", "-h", "--help"), in order; with
// an empty subcommand, the top level's.
std::vector<std::string> help_options(const std::string& subcommand);

}  // namespace tavrik::testing
