// The README's simulator walk-through, run as a user pastes it into a shell, against a
// simulator that takes a while to start: tavrik must only open the ports once they exist.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The README's indented code blocks that start the simulator in the background.
std::vector<std::string> simulator_blocks() {
  std::istringstream readme(read_file(source_dir() / "README.md"));
  std::vector<std::string> blocks;
  std::string block;
  std::string line;
  auto finish = [&] {
    if (block.find("tavrik-sim") != std::string::npos && block.find(" &\n") != std::string::npos) {
      blocks.push_back(block);
    }
    block.clear();
  };
  while (std::getline(readme, line)) {
    if (line.starts_with("    ")) {
      block += line.substr(4) + "\n";
    } else if (!line.empty()) {
      finish();
    }
  }
  finish();
  return blocks;
}

// A folder laid out like a checkout with its build, whose simulator sleeps before it starts and
// notes its process id so that the test can end it whatever the block did.
class SlowBench {
 public:
  SlowBench() {
    fs::create_directories(m_dir / "build/tools/sim");
    fs::create_symlink(tavrik_binary(), m_dir / "build/tavrik");
    const fs::path sim = m_dir.write("build/tools/sim/tavrik-sim",
                                     "#!/bin/sh\necho $$ > '" + pid_file().string() +
                                         "'\nsleep 0.3\nexec '" + sim_binary() + "' \"$@\"\n");
    fs::permissions(sim, fs::perms::owner_all);
  }
  SlowBench(const SlowBench&) = delete;
  SlowBench& operator=(const SlowBench&) = delete;
  ~SlowBench() {
    if (!wait_for_links_removed() && simulator_pid() > 0) {
      kill(simulator_pid(), SIGTERM);
    }
  }

  // The simulator removes its links as it exits; gives whether it did within two seconds.
  bool wait_for_links_removed() const {
    for (int i = 0; fs::exists(fs::symlink_status(m_dir / "tester")) && i < 100; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    return !fs::exists(fs::symlink_status(m_dir / "tester"));
  }

  const fs::path& path() const { return m_dir.path(); }
  fs::path pid_file() const { return m_dir / "sim.pid"; }
  pid_t simulator_pid() const {
    std::ifstream in(pid_file());
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

 private:
  TempDir m_dir;
};

struct WalkThrough {
  std::string shell;
  std::size_t block;
};

void PrintTo(const WalkThrough& w, std::ostream* os) { *os << w.shell << " block " << w.block; }

class WalkThroughTest : public ::testing::TestWithParam<WalkThrough> {};

TEST_P(WalkThroughTest, WaitsForTheSimulatorBeforeOpeningItsPorts) {
  const std::vector<std::string> blocks = simulator_blocks();
  ASSERT_EQ(blocks.size(), 2u) << "the README shows a run and a check against the simulator";
  SlowBench bench;
  // Paths under /tmp go to the test's own folder; the real-time check runs one cycle, not three.
  std::string script = replace_all(blocks[GetParam().block], "/tmp/", bench.path().string() + "/");
  if (script.find("tavrik check") != std::string::npos) {
    script = replace_all(script, "--repeat 3", "--repeat 1");
  }
  RunOptions options;
  options.cwd = bench.path();
  options.timeout = 20s;
  const RunOutput out = run_program(GetParam().shell, {"-e", "-c", script}, options);
  EXPECT_EQ(out.exit_code, 0) << script << out.err;
  EXPECT_THAT(out.err, Not(HasSubstr("Cannot open"))) << script;
  EXPECT_THAT(out.out, HasSubstr(GetParam().block == 0 ? "3 passed · 0 failed" : "Pass · "))
      << out.out;
  EXPECT_GT(bench.simulator_pid(), 0);
  EXPECT_TRUE(bench.wait_for_links_removed()) << "the block's last line stops the simulator";
}

INSTANTIATE_TEST_SUITE_P(Readme, WalkThroughTest,
                         ::testing::Values(WalkThrough{"/bin/bash", 0}, WalkThrough{"/bin/bash", 1},
                                           WalkThrough{"/bin/sh", 0}, WalkThrough{"/bin/sh", 1}));

// The simulator's first line comes only once both links exist: reading it is enough to wait.
TEST(Readme, SimulatorLinksExistWhenItsFirstLineArrives) {
  TempDir dir;
  const std::string a = (dir / "tester").string();
  const std::string b = (dir / "target").string();
  const std::string fifo = (dir / "ready").string();
  const std::string script = "mkfifo '" + fifo + "'\n'" + sim_binary() +
                             "' --ignore-stdin --tester-link '" + a + "' --target-link '" + b +
                             "' > '" + fifo + "' &\nread -r first < '" + fifo +
                             "'\nrc=0\ntest -L '" + a + "' && test -L '" + b +
                             "' || rc=1\nkill $!\nwait $! || true\necho \"$first\"\nexit $rc\n";
  const RunOutput out = run_program("/bin/sh", {"-c", script});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_THAT(out.out, ::testing::MatchesRegex("tester /dev/[^\n]+\n"));
}

}  // namespace
}  // namespace tavrik::testing
