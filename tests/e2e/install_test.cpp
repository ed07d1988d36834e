// `cmake --install` of this build into a fresh prefix: the tool and the bench simulator land in
// PREFIX/bin, nothing else is installed, and the installed binaries run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/version.hpp"
#include "support/process.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

TEST(Install, PutsTheToolAndTheSimulatorInThePrefixBin) {
  TempDir prefix;
  const RunOutput install = run_program(
      TAVRIK_CMAKE_COMMAND, {"--install", TAVRIK_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  std::vector<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(prefix.path())) {
    if (!entry.is_directory()) {
      installed.push_back(fs::relative(entry.path(), prefix.path()).string());
    }
  }
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, (std::vector<std::string>{"bin/tavrik", "bin/tavrik-sim"}));

  const std::string version(CLI_VERSION);
  const RunOutput tool = run_program((prefix / "bin/tavrik").string(), {"--version"});
  EXPECT_EQ(tool.exit_code, 0) << tool.err;
  EXPECT_EQ(tool.out, "tavrik " + version + "\n");
  const RunOutput sim = run_program((prefix / "bin/tavrik-sim").string(), {"--version"});
  EXPECT_EQ(sim.exit_code, 0) << sim.err;
  EXPECT_EQ(sim.out, "tavrik-sim " + version + "\n");
}

}  // namespace
}  // namespace tavrik::testing
