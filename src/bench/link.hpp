#pragma once
// One serial connection to a board running the tester firmware, and the machine facilities the
// bench engines use. The engines only ever see `BenchHost` and `SerialPort`, so unit tests drive
// them with a fake port and a fake clock, and end-to-end tests with real pseudo-terminals.
//
// Framing: bytes are buffered until a LF (at most 1024 bytes buffered, else
// "serial_frame_too_long"; a read asks for at most 256 bytes and never for more than keeps the
// buffer within 1024, but always for at least one); a line is decoded as UTF-8 (invalid sequences
// -> U+FFFD) and trimmed of Unicode White_Space. Identity line: "TV1 " name(0-48 of [A-Za-z0-9-]) "
// " boot-id(16 of [0-9a-f]); it is the heartbeat (more than 4 s without one -> "heartbeat_lost")
// and is never handed to the caller. "FAULT" -> "instrument_fault".

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bench/reason.hpp"
#include "model/result.hpp"

namespace tavrik::bench {

using Instant = std::chrono::steady_clock::time_point;

// Set by the Ctrl-C notification thread, read at the start of every poll; never cleared by
// tavrik itself (tests may reset it).
inline std::atomic<bool> cancel_requested{false};

// The serial read time-out: the longest a poll waits for a silent board.
inline constexpr std::chrono::milliseconds READ_TIMEOUT{10};

// The most ports one multi-port wait watches together.
inline constexpr std::size_t WAITED_PORTS_LIMIT = 8;

// An open serial port. Implementations: the POSIX termios port, and test fakes.
//
// Waiting on several ports at once (BenchHost::wait_readable) goes through the two members
// below: a port that can take part exposes the descriptor that polls readable when read() has
// bytes to give (a terminal device, a socket), and says when it already holds received bytes
// of its own that the descriptor no longer shows (a port that decodes a network stream may).
class SerialPort {
 public:
  enum class ReadStatus { Data, TimedOut, Interrupted, Closed, Error };
  struct ReadResult {
    ReadStatus status = ReadStatus::TimedOut;
    std::size_t count = 0;  // bytes stored, for Data only
  };
  enum class WriteStatus { Written, Failed, Cancelled };

  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  virtual ~SerialPort() = default;

  // One read request of at most into.size() bytes: waits at most `wait` for data (zero: takes
  // only what has arrived). Closed means the read gave 0 bytes (the board went away).
  virtual ReadResult read(std::span<std::uint8_t> into, std::chrono::milliseconds wait) = 0;
  // Writes every byte, continuing after partial writes. Failed on any error; Cancelled when
  // Ctrl-C came while it waited for room in a full output queue.
  virtual WriteStatus write_all(std::string_view bytes) = 0;
  // The descriptor to watch for input, or -1 when the port offers none (it then takes part in a
  // multi-port wait only through buffered_input).
  virtual int readable_descriptor() const { return -1; }
  // Whether the port holds received bytes that its descriptor does not show.
  virtual bool buffered_input() const { return false; }
};

// The monotonic clock, the wall clock and the serial port layer.
class BenchHost {
 public:
  BenchHost() = default;
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;
  virtual ~BenchHost() = default;

  virtual Instant now() = 0;
  // Time since 1970-01-01 UTC; nullopt when the clock reads earlier than that.
  virtual std::optional<std::chrono::nanoseconds> wall_clock() = 0;
  // Opens and configures a port; the failure message is the port layer's own description, used
  // in "Cannot open {} ({})".
  virtual Result<std::unique_ptr<SerialPort>> open_port(const std::string& path) = 0;
  // Sleeps until one of `ports` (opened by this host) has input, or a port has failed so that
  // its read would not wait, for at most `timeout`; returns at once when one already has.
  virtual void wait_readable(std::span<SerialPort* const> ports,
                             std::chrono::milliseconds timeout) = 0;
};

// The real machine: the monotonic clock (on macOS the uptime clock), system_clock and POSIX
// serial ports.
BenchHost& system_host();

// The line speed a port is opened with: 115200 baud, or 0 ("leave the speed, the pending data
// and DTR alone") for a pseudo-terminal path, "/dev/ttys" followed by one or more digits.
std::uint32_t line_speed_for(std::string_view path);

class ProgressObserver;

struct BoardLink {
  std::string rx_buffer;  // raw bytes not yet taken as a line
  std::string name;       // from the first valid identity line; empty until then
  std::string boot_id;    // 16 lowercase hex digits once identified; empty until then
  Instant last_heard{};   // opening, then every accepted unchanged identity line
  Instant taken{};        // when the last framed line came off the buffer: the line's own time
  std::unique_ptr<SerialPort> port;
  BenchHost* host = nullptr;             // clock used for the heartbeat
  ProgressObserver* observer = nullptr;  // told of every poll, framed line and written line
  std::uint8_t board = 0;                // model::Board, as the observer names this link

  bool identified() const { return !boot_id.empty(); }
};

struct NoLine {
  friend bool operator==(const NoLine&, const NoLine&) = default;
};
struct Line {
  std::string text;
  friend bool operator==(const Line&, const Line&) = default;
};
// A poll gives a line or nothing yet, or fails with its reason (BenchFailure{...}).
using PollResult = BenchResult<std::variant<NoLine, Line>>;

// The line a poll took; null when it took none or failed.
inline const Line* line_of(const PollResult& polled) {
  return polled ? std::get_if<Line>(&*polled) : nullptr;
}

// Opens the port with the bench settings. On failure prints "Cannot open {} ({})\n" once on
// stderr and gives PortUnavailable.
BenchResult<BoardLink> open_board(BenchHost& host, const std::string& path);

// At most one read request, which waits at most `wait` for data; see the framing rules at the
// top of this file.
PollResult poll_line(BoardLink& link, std::chrono::milliseconds wait = READ_TIMEOUT);

// For an engine that drives several boards: sleeps until one of `links` has a line buffered or
// input on its port, or Ctrl-C was pressed, for at most the read time-out. Polling each link
// afterwards with a zero wait takes lines as fast as they arrive on every board, and a silent
// board never holds up a chatty one.
void wait_for_lines(std::span<BoardLink* const> links);

// Writes text and one LF completely; SerialWrite on any error, Cancelled when Ctrl-C came while
// the write waited for a board that does not drain its input.
BenchStatus send_line(BoardLink& link, std::string_view text);

}  // namespace tavrik::bench
