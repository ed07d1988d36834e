#pragma once
// Running the built binaries from tests, and throwaway folders for their files.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrik::testing {

struct RunOutput {
  int exit_code = -1;  // -1 when killed by a signal (see signal)
  int signal = 0;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::filesystem::path cwd;      // empty: the current directory
  std::string stdin_text;         // fed to the child, then closed
  std::chrono::milliseconds timeout{60000};  // the child is killed after this
  // > 0: standard error goes to a pseudo-terminal this many columns wide, in raw mode (bytes
  // pass unchanged), and `err` holds what the terminal received.
  std::uint16_t terminal_columns = 0;
  // > 0: the child gets SIGINT (as from Ctrl-C) this long after it started.
  std::chrono::milliseconds interrupt_after{0};
};

// Runs `program` with `args` (argv[0] is the program path), capturing both streams.
RunOutput run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Runs the built `tavrik`.
RunOutput run_tavrik(const std::vector<std::string>& args, const RunOptions& options = {});

std::string tavrik_binary();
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
