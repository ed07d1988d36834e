// `cmake --install` of this build into a fresh prefix: the tool and the bench simulator, stripped,
// in PREFIX/bin, their manual pages and tavrik's completions where Debian keeps them, and all of
// it working from there; and the next step that `./scripts/try` gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/version.hpp"
#include "support/process.hpp"
#include "support/shells.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunOutput install =
        run_program(TAVRIK_CMAKE_COMMAND,
                    {"--install", TAVRIK_BUILD_DIR, "--prefix", m_prefix.path().string()});
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  }

  TempDir m_prefix;
};

std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) {
      found.push_back(fs::relative(entry.path(), root).string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string gunzipped(const fs::path& file) {
  const RunOutput out = run_program(find_tool("gzip"), {"-dc", file.string()});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  return out.out;
}

// The section names readelf lists for an executable.
std::string sections(const fs::path& executable) {
  const RunOutput out = run_program(find_tool("readelf"), {"-S", "-W", executable.string()});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  return out.out;
}

TEST_F(Install, PutsTheToolsTheirPagesAndTheCompletionsUnderThePrefix) {
  EXPECT_EQ(files_under(m_prefix.path()),
            (std::vector<std::string>{
                "bin/tavrik", "bin/tavrik-sim", "share/bash-completion/completions/tavrik",
                "share/fish/vendor_completions.d/tavrik.fish", "share/man/man1/tavrik-sim.1.gz",
                "share/man/man1/tavrik.1.gz", "share/zsh/vendor-completions/_tavrik"}));
  const fs::path& p = m_prefix.path();
  EXPECT_EQ(gunzipped(p / "share/man/man1/tavrik.1.gz"), read_file(docs_dir() / "tavrik.1"));
  EXPECT_EQ(gunzipped(p / "share/man/man1/tavrik-sim.1.gz"),
            read_file(docs_dir() / "tavrik-sim.1"));
  EXPECT_EQ(read_file(p / "share/bash-completion/completions/tavrik"),
            read_file(docs_dir() / "tavrik.bash"));
  EXPECT_EQ(read_file(p / "share/zsh/vendor-completions/_tavrik"),
            read_file(docs_dir() / "_tavrik"));
  EXPECT_EQ(read_file(p / "share/fish/vendor_completions.d/tavrik.fish"),
            read_file(docs_dir() / "tavrik.fish"));

  const std::string version(CLI_VERSION);
  const RunOutput tool = run_program((p / "bin/tavrik").string(), {"--version"});
  EXPECT_EQ(tool.exit_code, 0) << tool.err;
  EXPECT_EQ(tool.out, "tavrik " + version + "\n");
  const RunOutput sim = run_program((p / "bin/tavrik-sim").string(), {"--version"});
  EXPECT_EQ(sim.exit_code, 0) << sim.err;
  EXPECT_EQ(sim.out, "tavrik-sim " + version + "\n");
}

TEST_F(Install, StripsTheExecutables) {
  TAVRIK_REQUIRE_TOOL("readelf");
  for (const char* name : {"tavrik", "tavrik-sim"}) {
    const std::string installed = sections(m_prefix / ("bin/" + std::string(name)));
    EXPECT_THAT(installed, ::testing::Not(::testing::HasSubstr(".debug_"))) << name;
    EXPECT_THAT(installed, ::testing::Not(::testing::HasSubstr(".symtab"))) << name;
    EXPECT_THAT(installed, ::testing::HasSubstr(".text")) << name;
  }
  EXPECT_LT(fs::file_size(m_prefix / "bin/tavrik"), fs::file_size(tavrik_binary()));
}

TEST_F(Install, ManShowsThePageAndBashCompletesFromWhereBashCompletionLooks) {
  TAVRIK_REQUIRE_TOOL("man");
  expect_installed_tool_works(m_prefix.path());

  // bash-completion loads a command's completion on first use from
  // $XDG_DATA_DIRS/bash-completion/completions/NAME.
  const RunOutput loaded =
      run_program("/usr/bin/env",
                  {"XDG_DATA_DIRS=" + (m_prefix / "share").string(), "/bin/bash", "--norc", "-c",
                   ("source /usr/share/bash-completion/bash_completion && "
                    "_completion_loader tavrik; complete -p tavrik")});
  EXPECT_EQ(loaded.out, "complete -F _tavrik tavrik\n") << loaded.err;
}

// `./scripts/try` ends with the next step: where the tool is (a path that works from there) and
// how to install it and reach it as plain `tavrik`. Its set-up steps are stood in for here (no
// packages, no build: the built tool is put where the build would leave it).
TEST(Try, EndsBySayingWhereTheToolIsAndHowToRunIt) {
  TempDir checkout;
  fs::create_directories(checkout / "scripts");
  fs::create_directories(checkout / "stubs");
  fs::create_directories(checkout / "build");
  fs::copy_file(source_dir() / "scripts" / "try", checkout / "scripts" / "try");
  for (const fs::path& stub : {checkout / "scripts" / "bootstrap", checkout / "stubs" / "cmake"}) {
    checkout.write(fs::relative(stub, checkout.path()).string(), "#!/bin/sh\nexit 0\n");
    fs::permissions(stub, fs::perms::owner_all);
  }
  fs::copy_file(tavrik_binary(), checkout / "build" / "tavrik");
  const std::string path = (checkout / "stubs").string() + ":/usr/bin:/bin";
  const RunOutput out = run_program(
      "/usr/bin/env", {"PATH=" + path, "bash", (checkout / "scripts" / "try").string()});
  ASSERT_EQ(out.exit_code, 0) << out.err;
  const std::string built = (checkout / "build" / "tavrik").string();
  EXPECT_TRUE(out.out.starts_with("tavrik  /  simulation  /  fixed\n")) << out.out;
  EXPECT_TRUE(out.out.ends_with(
      "1 passed · 0 failed · 0 invalid · 0 unrun\n"
      "\n"
      "tavrik is built: " +
      built +
      "\n"
      "Run it from here as ./build/tavrik (./build/tavrik help lists the commands), or install "
      "it with\n"
      "  cmake --install build --prefix ~/.local\n"
      "and have ~/.local/bin on your PATH (export PATH=\"$HOME/.local/bin:$PATH\") to run it as "
      "tavrik.\n"))
      << out.out;
  // The path it names runs, from anywhere, and so does the one to type from the checkout.
  EXPECT_EQ(run_program(built, {"--version"}).exit_code, 0);
  RunOptions in_checkout;
  in_checkout.cwd = checkout.path();
  EXPECT_EQ(run_program("./build/tavrik", {"--version"}, in_checkout).exit_code, 0);
}

}  // namespace
}  // namespace tavrik::testing
