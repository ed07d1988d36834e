#include "support/sim.hpp"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavrik::testing {

namespace {

std::string fixed_decimal(double x) {
  std::ostringstream s;
  s.precision(17);
  s << x;
  return s.str();
}

}  // namespace

BenchSim::BenchSim(const std::string& scenario, double time_scale, std::uint32_t deadline_ms)
    : BenchSim(SimOptions{scenario, time_scale, deadline_ms}) {}

BenchSim::BenchSim(SimOptions options)
    : m_log_path((m_dir / "sim.log").string()), m_board_log_path((m_dir / "boards.log").string()) {
  const std::string program = sim_binary();
  if (program.empty()) {
    throw std::runtime_error("tavrik-sim is not built");
  }
  std::vector<std::string> args = {"--scenario",    options.scenario,
                                   "--time-scale",  fixed_decimal(options.time_scale),
                                   "--deadline-ms", std::to_string(options.deadline_ms),
                                   "--log",         m_log_path,
                                   "--board-log",   m_board_log_path};
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  RunOptions run;
  run.keep_stdin_open = true;
  m_process = std::make_unique<ChildProcess>(program, args, run);
  std::string banner;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
  for (int lines = 0; lines < 2; ++lines) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto line = m_process->read_line(std::max(left, std::chrono::milliseconds{0}));
    if (!line) {
      stop();
      throw std::runtime_error("tavrik-sim did not print its ports");
    }
    banner += *line + "\n";
  }
  std::istringstream lines(banner);
  std::string role;
  std::string path;
  while (lines >> role >> path) {
    (role == "tester" ? m_tester : m_target) = path;
  }
  if (m_tester.empty() || m_target.empty()) {
    stop();
    throw std::runtime_error("tavrik-sim printed an unexpected banner: " + banner);
  }
}

BenchSim::~BenchSim() {
  if (m_process) {
    stop();
  }
}

SimLog BenchSim::log() const {
  SimLog log;
  std::istringstream in(read_file(m_log_path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("tester ")) {
      log.tester.push_back(line.substr(7));
    } else if (line.starts_with("target ")) {
      log.target.push_back(line.substr(7));
    }
  }
  std::istringstream boards(read_file(m_board_log_path));
  while (std::getline(boards, line)) {
    if (line.starts_with("tester ")) {
      log.from_tester.push_back(line.substr(7));
    } else if (line.starts_with("target ")) {
      log.from_target.push_back(line.substr(7));
    }
  }
  return log;
}

bool BenchSim::tester_heard(const std::string& prefix, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& heard : log().tester) {
      if (heard.starts_with(prefix)) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  }
  return false;
}

pid_t BenchSim::pid() const { return m_process ? m_process->pid() : -1; }

bool BenchSim::running() { return m_process && m_process->running(); }

SimLog BenchSim::stop() {
  if (m_process) {
    m_process->stop(std::chrono::seconds{5});
    m_process.reset();
  }
  return log();
}

std::string check_header(const std::string& cycles, const std::string& outage_ms,
                         const std::string& port) {
  return cycles + " tester cycle(s) \u00b7 " + outage_ms + " ms offline \u00b7 port " + port + "\n";
}

void SimulatorTest::SetUp() {
  if (sim_binary().empty()) {
    GTEST_SKIP() << "tavrik-sim is not built";
  }
  case_path = write_case(dir, m_numbers.outage_ms, m_numbers.deadline_ms, m_numbers.trials);
}

std::vector<std::string> SimulatorTest::run_args(const std::string& tester,
                                                 const std::string& target,
                                                 const std::vector<std::string>& extra) const {
  std::vector<std::string> args = {"run",      case_path, "--tester", tester,
                                   "--target", target,    "--arm"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::vector<std::string> SimulatorTest::run_args(const BenchSim& sim,
                                                 const std::vector<std::string>& extra) const {
  return run_args(sim.tester(), sim.target(), extra);
}

RunOutput SimulatorTest::run(const std::string& tester, const std::string& target,
                             const std::vector<std::string>& extra,
                             const RunOptions& options) const {
  return run_tavrik(run_args(tester, target, extra), options);
}

RunOutput SimulatorTest::run(const BenchSim& sim, const std::vector<std::string>& extra,
                             const RunOptions& options) const {
  return run(sim.tester(), sim.target(), extra, options);
}

std::string SimulatorTest::header(const std::string& trials, const std::string& tester,
                                  const std::string& target) const {
  return trials + " trial(s) \u00b7 " + std::to_string(m_numbers.outage_ms) + " ms outage \u00b7 " +
         std::to_string(m_numbers.deadline_ms) + " ms deadline \u00b7 tester " + tester +
         " \u00b7 target " + target + "\n";
}

std::string SimulatorTest::header(const std::string& trials, const BenchSim& sim) const {
  return header(trials, sim.tester(), sim.target());
}

}  // namespace tavrik::testing
