#pragma once
// One serial connection to a board running the tester firmware, and the machine facilities the
// bench engines use. The engines only ever see `BenchHost` and `SerialPort`, so unit tests drive
// them with a fake port and a fake clock, and end-to-end tests with real pseudo-terminals.
//
// Framing: bytes are buffered until a LF (at most 1024 bytes buffered, else
// "serial_frame_too_long"; a read asks for at most 256 bytes and never for more than keeps the
// buffer within 1024, but always for at least one); a line is decoded as UTF-8 (invalid sequences -> U+FFFD) and trimmed
// of Unicode White_Space. Identity line: "TV1 " name(0-48 of [A-Za-z0-9-]) " " boot-id(16 of
// [0-9a-f]); it is the heartbeat (more than 4 s without one -> "heartbeat_lost") and is never
// handed to the caller. "FAULT" -> "instrument_fault".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bench/reason.hpp"
#include "model/result.hpp"
#include "model/text.hpp"

namespace tavrik::bench {

using Instant = std::chrono::steady_clock::time_point;

// Set by the Ctrl-C notification thread, read at the start of every poll; never cleared by
// tavrik itself (tests may reset it).
inline std::atomic<bool> cancel_requested{false};

// An open serial port. Implementations: the POSIX termios port, and test fakes.
class SerialPort {
 public:
  enum class ReadStatus { Data, TimedOut, Interrupted, Closed, Error };
  struct ReadResult {
    ReadStatus status = ReadStatus::TimedOut;
    std::size_t count = 0;  // bytes stored, for Data only
  };

  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  virtual ~SerialPort() = default;

  // One read request: waits at most the 10 ms read time-out for data. Closed means the read gave
  // 0 bytes (the board went away).
  virtual ReadResult read(std::span<std::uint8_t> into) = 0;
  // Writes every byte, continuing after partial writes; false on any error.
  virtual bool write_all(std::string_view bytes) = 0;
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
};

// The real machine: the monotonic clock (on macOS the uptime clock), system_clock and POSIX
// serial ports.
BenchHost& system_host();

// The line speed a port is opened with: 115200 baud, or 0 ("leave the speed, the pending data
// and DTR alone") for a pseudo-terminal path, "/dev/ttys" followed by one or more digits.
std::uint32_t line_speed_for(std::string_view path);

// UTF-8 decoding that never fails: each maximal invalid subpart becomes one U+FFFD.
using model::decode_utf8_lossy;

struct BoardLink {
  std::string rx_buffer;  // raw bytes not yet taken as a line
  std::string name;       // from the first valid identity line; empty until then
  std::string boot_id;    // 16 lowercase hex digits once identified; empty until then
  Instant last_heard{};   // opening, then every accepted unchanged identity line
  std::unique_ptr<SerialPort> port;
  BenchHost* host = nullptr;  // clock used for the heartbeat

  bool identified() const { return !boot_id.empty(); }
};

struct NoLine {
  friend bool operator==(const NoLine&, const NoLine&) = default;
};
struct Line {
  std::string text;
  friend bool operator==(const Line&, const Line&) = default;
};
struct Failed {
  BenchReason reason;
  friend bool operator==(const Failed&, const Failed&) = default;
};
using PollResult = std::variant<NoLine, Line, Failed>;

// Opens the port with the bench settings. On failure prints "Cannot open {} ({})\n" once on
// stderr and gives PortUnavailable.
std::variant<BoardLink, BenchReason> open_board(BenchHost& host, const std::string& path);

// At most one read request; see the framing rules at the top of this file.
PollResult poll_line(BoardLink& link);

// Writes text and one LF completely; SerialWrite on any error.
std::optional<BenchReason> send_line(BoardLink& link, std::string_view text);

}  // namespace tavrik::bench
