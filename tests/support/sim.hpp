#pragma once
// The bench simulator (tavrik-sim) as a test fixture: two simulated boards on pseudo-terminals.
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

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace tavrik::testing
