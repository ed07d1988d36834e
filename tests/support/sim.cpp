#include "support/sim.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    : m_log_path((m_dir / "sim.log").string()),
      m_board_log_path((m_dir / "boards.log").string()) {
  const std::string program = sim_binary();
  if (program.empty()) {
    throw std::runtime_error("tavrik-sim is not built");
  }
  std::vector<std::string> args = {program,
                                    "--scenario",
                                    options.scenario,
                                    "--time-scale",
                                    fixed_decimal(options.time_scale),
                                    "--deadline-ms",
                                    std::to_string(options.deadline_ms),
                                    "--log",
                                    m_log_path,
                                    "--board-log",
                                    m_board_log_path};
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec, so that no tavrik started by the test inherits the simulator's stdin.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  m_pid = fork();
  if (m_pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (m_pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    signal(SIGINT, SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  m_stdin = in_pipe[1];
  m_stdout = out_pipe[0];

  std::string banner;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
  while (std::count(banner.begin(), banner.end(), '\n') < 2) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd pfd{m_stdout, POLLIN, 0};
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
      stop();
      throw std::runtime_error("tavrik-sim did not print its ports");
    }
    char buf[512];
    const ssize_t n = read(m_stdout, buf, sizeof buf);
    if (n <= 0) {
      stop();
      throw std::runtime_error("tavrik-sim exited before printing its ports");
    }
    banner.append(buf, static_cast<std::size_t>(n));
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
  if (m_pid > 0) {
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

bool BenchSim::running() {
  if (m_pid <= 0) {
    return false;
  }
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    return false;
  }
  return true;
}

SimLog BenchSim::stop() {
  if (m_stdin >= 0) {
    close(m_stdin);
    m_stdin = -1;
  }
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    m_pid = -1;
  }
  if (m_stdout >= 0) {
    close(m_stdout);
    m_stdout = -1;
  }
  return log();
}

}  // namespace tavrik::testing
