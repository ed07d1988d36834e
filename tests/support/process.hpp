#pragma once
// Running the built binaries from tests (one runner for all: output, exit, Ctrl-C, resource use),
// and throwaway folders for their files.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::testing {

struct RunOutput {
  int exit_code = -1;  // -1 when killed by a signal (see signal)
  int signal = 0;
  std::string out;
  std::string err;
  rusage usage{};                              // of the child alone
  std::chrono::steady_clock::duration wall{};  // from the start until it was reaped
};

struct RunOptions {
  std::filesystem::path cwd;                 // empty: the current directory
  std::string stdin_text;                    // fed to the child, then closed
  std::chrono::milliseconds timeout{60000};  // the child is killed after this
  // > 0: standard error goes to a pseudo-terminal this many columns wide, in raw mode (bytes
  // pass unchanged), and `err` holds what the terminal received.
  std::uint16_t terminal_columns = 0;
  // With terminal_columns: standard output goes to the same terminal (`out` stays empty, `err`
  // holds both, in the order the terminal received them), as in an interactive shell.
  bool stdout_on_terminal = false;
  // > 0: the child gets SIGINT (as from Ctrl-C) this long after it started.
  std::chrono::milliseconds interrupt_after{0};
  // Standard input stays open (after stdin_text) until close_stdin() or the end.
  bool keep_stdin_open = false;
  // Set: the child runs as this user and group, with no supplementary groups (the test must be
  // root to ask for it; see nobody()).
  std::optional<std::pair<uid_t, gid_t>> user = std::nullopt;
};

// The user "nobody" and its group, for a child that must not have root's access; nothing when
// this process is not root or there is no such user.
std::optional<std::pair<uid_t, gid_t>> nobody();

// One child process with its standard streams on pipes (close-on-exec on this side, so no other
// child inherits them; standard error on a pseudo-terminal when asked) and SIGINT at its default.
// Output is collected while waiting; a child still running when this is destroyed is killed and
// reaped.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const RunOptions& options = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return m_pid; }
  bool running();
  void send_signal(int signal_number);
  void interrupt();  // SIGINT, as Ctrl-C would
  void close_stdin();
  // The terminal of terminal_columns is resized, as when its window is (the child gets SIGWINCH).
  void resize_terminal(std::uint16_t columns);

  // The next line of standard output without its LF, waiting at most `within`; nullopt on time-out
  // or end of output. Lines taken here are part of the final output too.
  std::optional<std::string> read_line(std::chrono::milliseconds within);

  // Reads both streams to their end and reaps the child; kills it at the time-out.
  RunOutput wait();
  // SIGTERM, then as wait(), with SIGKILL once `grace` has passed.
  RunOutput stop(std::chrono::milliseconds grace);

 private:
  RunOutput wait_until(std::chrono::steady_clock::time_point kill_at);
  bool pump(int timeout_ms);  // one poll of the pipes; false when both have ended
  void reap(std::chrono::steady_clock::time_point kill_at);

  RunOptions m_options;
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_err = -1;
  std::size_t m_written = 0;
  std::size_t m_line_start = 0;  // where read_line continues in m_result.out
  bool m_interrupted = false;
  std::chrono::steady_clock::time_point m_started;
  RunOutput m_result;
};

// Runs `program` with `args` (argv[0] is the program path), capturing both streams.
RunOutput run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Runs the built `tavrik`.
RunOutput run_tavrik(const std::vector<std::string>& args, const RunOptions& options = {});

std::string tavrik_binary();
// The path of `name` on PATH (or in the sbin folders), or "" when it is not installed.
std::string find_tool(const std::string& name);
std::string sim_binary();  // empty when the simulator is not built
std::filesystem::path source_dir();
std::filesystem::path corpora_dir();

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
  // Writes a file under the folder and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path m_path;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace tavrik::testing
