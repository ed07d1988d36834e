// The Debian package `cpack -G DEB` makes from this build (as scripts/package does from a build of
// its own): its fields and files, lintian's verdict, and dpkg installing it into an empty root
// where the tool, its manual page and its completion then work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/version.hpp"
#include "support/process.hpp"
#include "support/shells.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A sanitizer build links the sanitizers' shared runtimes, which no package should depend on.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVRIK_REQUIRE_TOOL("cpack");
    TAVRIK_REQUIRE_TOOL("dpkg-deb");
    const fs::path cpack = fs::path(TAVRIK_CMAKE_COMMAND).parent_path() / "cpack";
    const RunOutput made =
        run_program(cpack.string(), {"-G", "DEB", "--config",
                                     (fs::path(TAVRIK_BUILD_DIR) / "CPackConfig.cmake").string(),
                                     "-B", m_dir.path().string()});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    m_deb = m_dir / ("tavrik_" + deb_version() + "_amd64.deb");
    ASSERT_TRUE(fs::exists(m_deb)) << made.out;
  }

  static std::string deb_version() {
    std::string version(CLI_VERSION);
    std::replace(version.begin(), version.end(), '-', '~');
    return version;
  }

  std::string field(const std::string& name) const {
    const RunOutput out = run_program(find_tool("dpkg-deb"), {"-f", m_deb.string(), name});
    EXPECT_EQ(out.exit_code, 0) << out.err;
    return out.out;
  }

  TempDir m_dir;
  fs::path m_deb;
};

TEST_F(Package, HasTheFieldsAndFilesOfADebianPackageAndLintianFindsNothing) {
  EXPECT_EQ(field("Package"), "tavrik\n");
  EXPECT_EQ(field("Version"), deb_version() + "\n");
  EXPECT_EQ(field("Section"), "electronics\n");
  EXPECT_EQ(field("Priority"), "optional\n");
  EXPECT_THAT(field("Description"),
              ::testing::StartsWith("test an ESP32 access point and two-board Wi-Fi recovery\n "));
  if (!SANITIZED) {
    // Both executables carry their C++ runtime: the C library is all they need.
    EXPECT_THAT(field("Depends"), ::testing::MatchesRegex("libc6 \\(>= [0-9.]+\\)\n"));
  }

  const RunOutput listing = run_program(find_tool("dpkg-deb"), {"-c", m_deb.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  std::vector<std::string> files;
  std::istringstream lines(listing.out);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_THAT(line, HasSubstr(" root/root ")) << line;
    if (!line.starts_with("d")) {
      files.push_back(line.substr(line.find(" ./") + 1));
    }
  }
  EXPECT_THAT(
      files,
      ::testing::UnorderedElementsAre(
          "./usr/bin/tavrik", "./usr/bin/tavrik-sim",
          "./usr/share/bash-completion/completions/tavrik", "./usr/share/doc/tavrik/changelog.gz",
          "./usr/share/doc/tavrik/copyright", "./usr/share/fish/vendor_completions.d/tavrik.fish",
          "./usr/share/lintian/overrides/tavrik", "./usr/share/man/man1/tavrik-sim.1.gz",
          "./usr/share/man/man1/tavrik.1.gz", "./usr/share/zsh/vendor-completions/_tavrik"));

  TAVRIK_REQUIRE_TOOL("lintian");
  const RunOutput lint = run_program(find_tool("lintian"), {"--info", m_deb.string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out, "") << "lintian:\n" << lint.out << lint.err;
}

TEST_F(Package, InstallsWithDpkgIntoAnEmptyRootAndWorksThere) {
  TAVRIK_REQUIRE_TOOL("dpkg");
  // An empty system: a dpkg database that knows no package, so libc6 is forced past.
  const fs::path root = m_dir / "root";
  const fs::path admin = root / "var/lib/dpkg";
  fs::create_directories(admin / "info");
  fs::create_directories(admin / "updates");
  m_dir.write("root/var/lib/dpkg/status", "");
  const RunOutput installed =
      run_program(find_tool("dpkg"),
                  {"--instdir=" + root.string(), "--admindir=" + admin.string(), "--force-depends",
                   "--force-not-root", "--log=/dev/null", "-i", m_deb.string()});
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;

  const RunOutput sim = run_program((root / "usr/bin/tavrik-sim").string(), {"--version"});
  EXPECT_EQ(sim.out, "tavrik-sim " + std::string(CLI_VERSION) + "\n");
  for (const char* file : {"usr/share/zsh/vendor-completions/_tavrik",
                           "usr/share/fish/vendor_completions.d/tavrik.fish"}) {
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  }
  TAVRIK_REQUIRE_TOOL("man");
  expect_installed_tool_works(root / "usr");
}

}  // namespace
}  // namespace tavrik::testing
