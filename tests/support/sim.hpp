#pragma once
// The bench simulator (tavrik-sim) as a test fixture: two simulated boards on pseudo-terminals;
// and SimulatorTest, the GoogleTest fixture for running experiments on it.
//
//   BenchSim sim({.scenario = "stale", .time_scale = 0.001});
//   auto out = run_tavrik({"run", case_path, "--tester", sim.tester(), "--target", sim.target(),
//                          "--arm"});
//   SimLog sent = sim.stop();   // sent.tester == {"CUT 30000", "RESTORE"} ...
//
// Boards: tester "TV1 tester 3f9a0c11d2e4b587", target "TV1 target-c3 8899aabbccddeeff"; the
// first outage marker is 2864434397 (then +1 per cut). `tavrik-sim --list` shows the scenarios.
// deadline_ms must match the case's deadline_ms; time_scale < 1 compresses outages and recovery
// windows (use 1 for `check`, which compares the reported outage with its own clock).

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/case_yaml.hpp"
#include "support/process.hpp"

namespace tavrik::testing {

inline constexpr const char* SIM_TESTER_BOOT_ID = "3f9a0c11d2e4b587";
inline constexpr const char* SIM_TARGET_BOOT_ID = "8899aabbccddeeff";
inline constexpr std::uint32_t SIM_FIRST_OUTAGE_MARKER = 2864434397u;

struct SimOptions {
  std::string scenario = "healthy";
  double time_scale = 1.0;
  std::uint32_t deadline_ms = 10000;
  std::vector<std::string> extra_args = {};  // e.g. {"--tester-link", path}
};

// What the host sent, per board, line by line (without LF, and without a CR before it); and
// what each board sent, as queued for the host.
struct SimLog {
  std::vector<std::string> tester;
  std::vector<std::string> target;
  std::vector<std::string> from_tester;
  std::vector<std::string> from_target;
};

class BenchSim {
 public:
  // Starts tavrik-sim and waits (at most 5 s) for its two port paths. Throws std::runtime_error
  // if the simulator is not built or does not start.
  explicit BenchSim(SimOptions options = {});
  explicit BenchSim(const std::string& scenario, double time_scale = 1.0,
                    std::uint32_t deadline_ms = 10000);
  BenchSim(const BenchSim&) = delete;
  BenchSim& operator=(const BenchSim&) = delete;
  ~BenchSim();  // stops the simulator if stop() was not called

  const std::string& tester() const { return m_tester; }
  const std::string& target() const { return m_target; }

  // The log so far, without stopping.
  SimLog log() const;
  // Waits, at most `limit`, until the host has sent the tester a line beginning with `prefix`.
  bool tester_heard(const std::string& prefix,
                    std::chrono::milliseconds limit = std::chrono::seconds{10}) const;
  // The simulator's process id, as a holder scan names it.
  pid_t pid() const;
  // Stops the simulator (its stdin is closed and it gets SIGTERM) and returns the whole log.
  SimLog stop();
  // Whether the simulator process is still running.
  bool running();

 private:
  TempDir m_dir;
  std::string m_log_path;
  std::string m_board_log_path;
  std::string m_tester;
  std::string m_target;
  std::unique_ptr<ChildProcess> m_process;
};

// The line `check` starts its standard error with:
// "{cycles} tester cycle(s) · {outage_ms} ms offline · port {port}\n".
std::string check_header(const std::string& cycles, const std::string& outage_ms,
                         const std::string& port);

// Tests that run `tavrik run` on boards: skipped when the simulator is not built; `dir` holds the
// case file, `case_path`, of the numbers given to the constructor (a derived fixture picks its
// own). Remember to give BenchSim the same deadline_ms.
//
//   TEST_F(SimulatorTest, Example) {
//     BenchSim sim("healthy", 0.001, 3000);
//     const RunOutput out = run(sim, {"--json"});
//     EXPECT_EQ(out.err, header("2", sim));
//   }
class SimulatorTest : public ::testing::Test {
 protected:
  struct CaseNumbers {
    std::uint32_t outage_ms = 2000;
    std::uint32_t deadline_ms = 3000;
    std::uint32_t trials = 2;
  };

  SimulatorTest() : SimulatorTest(CaseNumbers{}) {}
  explicit SimulatorTest(CaseNumbers numbers) : m_numbers(numbers) {}
  void SetUp() override;

  // {"run", case_path, "--tester", tester, "--target", target, "--arm"} and then `extra`.
  std::vector<std::string> run_args(const std::string& tester, const std::string& target,
                                    const std::vector<std::string>& extra) const;
  std::vector<std::string> run_args(const BenchSim& sim,
                                    const std::vector<std::string>& extra) const;
  // Runs the built tavrik with those arguments.
  RunOutput run(const std::string& tester, const std::string& target,
                const std::vector<std::string>& extra, const RunOptions& options = {}) const;
  RunOutput run(const BenchSim& sim, const std::vector<std::string>& extra,
                const RunOptions& options = {}) const;

  // The line `run` starts its standard error with, for this case:
  // "{trials} trial(s) · {outage} ms outage · {deadline} ms deadline · tester {T} · target {B}\n".
  std::string header(const std::string& trials, const std::string& tester,
                     const std::string& target) const;
  std::string header(const std::string& trials, const BenchSim& sim) const;

  TempDir dir;
  std::string case_path;

 private:
  CaseNumbers m_numbers;
};

}  // namespace tavrik::testing
