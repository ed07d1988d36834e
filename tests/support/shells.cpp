#include "support/shells.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "model/version.hpp"
#include "support/process.hpp"

namespace tavrik::testing {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

RunOutput checked(const RunOutput& out, const std::string& what) {
  if (out.exit_code != 0) {
    throw std::runtime_error(what + " exited with " + std::to_string(out.exit_code) + ": " +
                             out.err);
  }
  return out;
}

// The lines of one section of CLI11's help ("Options:"), up to the blank line that ends it.
std::vector<std::string> help_section(const std::string& help, const std::string& title) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : lines_of(help)) {
    if (line == title) {
      inside = true;
    } else if (inside && line.empty()) {
      break;
    } else if (inside) {
      section.push_back(line);
    }
  }
  return section;
}

}  // namespace

fs::path docs_dir() { return fs::path(TAVRIK_BUILD_DIR) / "docs"; }

std::vector<std::string> bash_complete(const fs::path& script, const std::string& line,
                                       const fs::path& cwd) {
  // As bash calls a completion function: the words of the line, the index of the last one, and
  // the line with the cursor at its end.
  const std::string program = R"(
source /usr/share/bash-completion/bash_completion || exit 3
source "$1" || exit 4
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<< "$COMP_LINE"
[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
spec=$(complete -p "${COMP_WORDS[0]}") || exit 5
function=${spec#*-F }
function=${function%% *}
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";
  RunOptions options;
  options.cwd = cwd;
  const RunOutput out = checked(
      run_program("/bin/bash", {"--norc", "-c", program, "bash", script.string(), line}, options),
      "bash completing \"" + line + "\"");
  std::vector<std::string> words = lines_of(out.out);
  words.erase(std::remove(words.begin(), words.end(), ""), words.end());
  return words;
}

std::vector<std::string> fish_complete(const fs::path& script, const std::string& line,
                                       const fs::path& cwd) {
  RunOptions options;
  options.cwd = cwd;
  const RunOutput out = checked(
      run_program(find_tool("fish"),
                  {"--no-config", "-c", "source $argv[1]; and complete --do-complete $argv[2]",
                   script.string(), line},
                  options),
      "fish completing \"" + line + "\"");
  std::vector<std::string> words;
  for (const std::string& l : lines_of(out.out)) {
    words.push_back(l.substr(0, l.find('\t')));
  }
  return words;
}

std::vector<std::string> zsh_complete(const fs::path& fpath_dir, const std::string& line,
                                      const fs::path& cwd) {
  // An interactive zsh on a pseudo-terminal (zpty) with the completion system loaded and
  // compadd wrapped to write what it adds to a file. TAB runs completion and then prints a
  // marker (its output, not the typed text, matches), so nothing is typed ahead of it: zsh
  // skips completing while input is pending.
  TempDir dir;
  const fs::path hits = dir / "hits";
  const fs::path script = dir.write("complete.zsh", R"(
zmodload zsh/zpty || exit 3
zpty -b z zsh -f -i
zpty -w z "PROMPT=; RPROMPT=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D; zstyle ':completion:*' menu no; cd ${(q)3}"
zpty -w z "compadd() { local -a __hits; builtin compadd -O __hits \"\$@\"; print -rl -- \$__hits >> ${(q)2}; builtin compadd \"\$@\"; }"
zpty -w z "__tavrik_tab() { zle complete-word; print -r -- __tavrik_completion_do''ne__; }; zle -N __tavrik_tab; bindkey '^I' __tavrik_tab"
zpty -n -w z "$4"$'\t'
zpty -r z out '*__tavrik_completion_done__*'
zpty -d z
)");
  RunOptions options;
  options.timeout = std::chrono::milliseconds(30000);
  checked(
      run_program(find_tool("zsh"),
                  {"-f", script.string(), fpath_dir.string(), hits.string(), cwd.string(), line},
                  options),
      "zsh completing \"" + line + "\"");
  std::vector<std::string> words;
  if (fs::exists(hits)) {
    words = lines_of(read_file(hits));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words.erase(std::remove(words.begin(), words.end(), ""), words.end());
  return words;
}

void expect_installed_tool_works(const fs::path& prefix) {
  const RunOutput version = run_program((prefix / "bin/tavrik").string(), {"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.out, "tavrik " + std::string(CLI_VERSION) + "\n");

  const RunOutput man =
      run_program("/usr/bin/env", {"MANPATH=" + (prefix / "share/man").string(), "MANWIDTH=80",
                                   find_tool("man"), "-P", "cat", "tavrik"});
  EXPECT_EQ(man.exit_code, 0) << man.err;
  EXPECT_THAT(man.out, ::testing::HasSubstr("TAVRIK(1)"));
  EXPECT_THAT(man.out, ::testing::HasSubstr("tavrik demo fixed"));
  EXPECT_THAT(man.out, ::testing::HasSubstr("--outage-ms"));

  const fs::path script = prefix / "share/bash-completion/completions/tavrik";
  const TempDir cwd;
  EXPECT_EQ(bash_complete(script, "tavrik de", cwd.path()), (std::vector<std::string>{"demo"}));
  EXPECT_EQ(bash_complete(script, "tavrik demo ", cwd.path()),
            (std::vector<std::string>{"stale", "fixed", "reboot"}));
  EXPECT_EQ(bash_complete(script, "tavrik run x.yaml --te", cwd.path()),
            (std::vector<std::string>{"--tester"}));
}

std::vector<std::string> help_subcommands() {
  std::vector<std::string> names;
  for (const std::string& line :
       help_section(checked(run_tavrik({"--help"}), "tavrik --help").out, "Subcommands:")) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> help_options(const std::string& subcommand) {
  std::vector<std::string> args;
  if (!subcommand.empty()) {
    args.push_back(subcommand);
  }
  args.emplace_back("--help");
  std::vector<std::string> names;
  for (const std::string& line : help_section(
           checked(run_tavrik(args), "tavrik " + subcommand + " --help").out, "Options:")) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    std::istringstream parts(first);
    std::string name;
    while (std::getline(parts, name, ',')) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace tavrik::testing
