#include "support/process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavrik::testing {

namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void close_fd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

int milliseconds_until(std::chrono::steady_clock::time_point t) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1000000));
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const RunOptions& options)
    : m_options(options) {
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.terminal_columns > 0) {
    // The test holds the terminal's master side; the child writes to its slave.
    err_pipe[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (err_pipe[0] < 0 || grantpt(err_pipe[0]) != 0 || unlockpt(err_pipe[0]) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    err_pipe[1] = open(ptsname(err_pipe[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    tcgetattr(err_pipe[1], &tio);
    cfmakeraw(&tio);
    tcsetattr(err_pipe[1], TCSANOW, &tio);
    winsize size{};
    size.ws_col = options.terminal_columns;
    size.ws_row = 24;
    ioctl(err_pipe[1], TIOCSWINSZ, &size);
  } else if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_store;
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_store.size() + 1);
  for (auto& a : argv_store) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  m_started = std::chrono::steady_clock::now();
  m_pid = fork();
  if (m_pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (m_pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(options.terminal_columns > 0 && options.stdout_on_terminal ? err_pipe[1] : out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      _exit(127);
    }
    signal(SIGINT, SIG_DFL);
    if (options.user) {
#if defined(__linux__)
      // Opened while still root, and started through the descriptor: a checkout in a folder
      // only its owner may enter (mktemp -d makes one) holds a build that the other user
      // cannot reach by its path.
      const int program_fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
#endif
      if (setgroups(0, nullptr) != 0 || setgid(options.user->second) != 0 ||
          setuid(options.user->first) != 0) {
        _exit(127);
      }
#if defined(__linux__)
      fexecve(program_fd, argv.data(), environ);
#endif
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  m_in = in_pipe[1];
  m_out = out_pipe[0];
  m_err = err_pipe[0];
  set_nonblocking(m_in);
  if (m_options.stdin_text.empty() && !m_options.keep_stdin_open) {
    close_fd(m_in);
  }
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    reap(std::chrono::steady_clock::now());
  }
  close_fd(m_in);
  close_fd(m_out);
  close_fd(m_err);
}

bool ChildProcess::running() {
  if (m_pid <= 0) {
    return false;
  }
  int status = 0;
  const pid_t r = wait4(m_pid, &status, WNOHANG, &m_result.usage);
  if (r == m_pid) {
    m_result.wall = std::chrono::steady_clock::now() - m_started;
    m_result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    m_pid = -1;
    return false;
  }
  return true;
}

void ChildProcess::send_signal(int signal_number) {
  if (m_pid > 0) {
    kill(m_pid, signal_number);
  }
}

void ChildProcess::interrupt() { send_signal(SIGINT); }

void ChildProcess::close_stdin() { close_fd(m_in); }

void ChildProcess::resize_terminal(std::uint16_t columns) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 24;
  if (m_options.terminal_columns > 0 && m_err >= 0) {
    ioctl(m_err, TIOCSWINSZ, &size);
  }
}

bool ChildProcess::pump(int timeout_ms) {
  if (m_options.interrupt_after.count() > 0 && !m_interrupted) {
    const auto at = m_started + m_options.interrupt_after;
    if (std::chrono::steady_clock::now() >= at) {
      interrupt();
      m_interrupted = true;
    } else {
      timeout_ms = std::min(timeout_ms, milliseconds_until(at) + 1);
    }
  }
  pollfd fds[3];
  nfds_t n = 0;
  if (m_out >= 0) {
    fds[n++] = {m_out, POLLIN, 0};
  }
  if (m_err >= 0) {
    fds[n++] = {m_err, POLLIN, 0};
  }
  const bool feeding = m_in >= 0 && m_written < m_options.stdin_text.size();
  if (feeding) {
    fds[n++] = {m_in, POLLOUT, 0};
  }
  if (m_out < 0 && m_err < 0) {
    return false;
  }
  if (poll(fds, n, timeout_ms) < 0) {
    return errno == EINTR;
  }
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents == 0) {
      continue;
    }
    if (fds[i].fd == m_in) {
      const ssize_t w = write(m_in, m_options.stdin_text.data() + m_written,
                              m_options.stdin_text.size() - m_written);
      if (w > 0) {
        m_written += static_cast<std::size_t>(w);
      }
      if (w < 0 || (m_written == m_options.stdin_text.size() && !m_options.keep_stdin_open)) {
        close_fd(m_in);
      }
      continue;
    }
    char buf[65536];
    const ssize_t got = read(fds[i].fd, buf, sizeof buf);
    const bool is_out = fds[i].fd == m_out;
    if (got > 0) {
      (is_out ? m_result.out : m_result.err).append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      close_fd(is_out ? m_out : m_err);
    }
  }
  return m_out >= 0 || m_err >= 0;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto lf = m_result.out.find('\n', m_line_start);
    if (lf != std::string::npos) {
      std::string line = m_result.out.substr(m_line_start, lf - m_line_start);
      m_line_start = lf + 1;
      return line;
    }
    if (m_out < 0 || std::chrono::steady_clock::now() >= until) {
      return std::nullopt;
    }
    pump(milliseconds_until(until));
  }
}

void ChildProcess::reap(std::chrono::steady_clock::time_point kill_at) {
  bool killed = false;
  while (running()) {
    if (!killed && std::chrono::steady_clock::now() >= kill_at) {
      kill(m_pid, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
}

RunOutput ChildProcess::wait_until(std::chrono::steady_clock::time_point kill_at) {
  // Until both streams end; at the time-out the child is killed and whatever it left behind
  // (a background process holding the pipes) is no longer waited for.
  while (std::chrono::steady_clock::now() < kill_at &&
         pump(std::max(1, milliseconds_until(kill_at)))) {
  }
  close_fd(m_in);
  reap(kill_at);
  return m_result;
}

RunOutput ChildProcess::wait() { return wait_until(m_started + m_options.timeout); }

RunOutput ChildProcess::stop(std::chrono::milliseconds grace) {
  close_stdin();
  send_signal(SIGTERM);
  return wait_until(std::chrono::steady_clock::now() + grace);
}

RunOutput run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  return ChildProcess(program, args, options).wait();
}

std::string find_tool(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream in(path);
    std::string dir;
    while (std::getline(in, dir, ':')) {
      dirs.push_back(dir);
    }
  }
  dirs.insert(dirs.end(), {"/usr/sbin", "/usr/local/sbin", "/sbin"});
  for (const std::string& dir : dirs) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return "";
}

std::optional<std::pair<uid_t, gid_t>> nobody() {
  const passwd* entry = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (entry == nullptr) {
    return std::nullopt;
  }
  return std::pair{entry->pw_uid, entry->pw_gid};
}

std::string tavrik_binary() { return TAVRIK_BINARY; }
std::string sim_binary() { return TAVRIK_SIM_BINARY; }
std::filesystem::path source_dir() { return TAVRIK_SOURCE_DIR; }
std::filesystem::path corpora_dir() { return TAVRIK_CORPORA_DIR; }

RunOutput run_tavrik(const std::vector<std::string>& args, const RunOptions& options) {
  return run_program(tavrik_binary(), args, options);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrik-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  auto p = m_path / name;
  std::ofstream f(p, std::ios::binary);
  f << content;
  return p;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace tavrik::testing
