#pragma once
// Where a command's bytes go. Handlers never touch a stream or a descriptor: they write whole
// texts to the two sinks of an `Io`, so a test captures them in memory and the process entry
// hands in the real standard output and standard error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::commands {

class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  virtual ~OutputSink() = default;

  // Writes all of `bytes`, or remembers why it could not. After a failure nothing more is
  // written. Never throws.
  virtual void write(std::string_view bytes) = 0;

  // The error number of the first write that failed, 0 while every write succeeded.
  virtual int write_error() const = 0;

  // True when the bytes go to a terminal: a view meant for a person (a status line) is shown
  // only then.
  virtual bool is_terminal() const = 0;

  // The terminal's width in columns as it is now (it changes when the window is resized);
  // 0 when not a terminal or unknown.
  virtual std::uint16_t terminal_columns() const = 0;

  // Whether a short write would go out now, without waiting (a terminal whose output was
  // stopped with Ctrl-S would make it wait): what may be skipped, such as a redraw, is skipped.
  virtual bool ready_for_more() const { return true; }

  // Which terminal the bytes go to (its device number), so that two sinks can be told to share
  // one; nothing when not a terminal.
  virtual std::optional<std::uint64_t> terminal_device() const { return std::nullopt; }
};

// Whether both sinks go to the same terminal: what one prints lands after what the other
// printed before it.
bool same_terminal(const OutputSink& a, const OutputSink& b);

// A sink on an open file descriptor (the process's standard output or error). Writes go out
// at once, unbuffered, each retried until complete; EINTR and EAGAIN are waited out. A write to
// a closed pipe raises SIGPIPE as usual.
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : m_fd(fd) {}

  void write(std::string_view bytes) override;
  int write_error() const override { return m_error; }
  bool is_terminal() const override;
  std::uint16_t terminal_columns() const override;
  bool ready_for_more() const override;
  std::optional<std::uint64_t> terminal_device() const override;

 private:
  int m_fd;
  int m_error = 0;
};

// The two output channels of one command: results on `out`, progress and notices on `err`.
struct Io {
  OutputSink& out;
  OutputSink& err;
};

}  // namespace tavrik::commands
