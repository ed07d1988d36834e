#pragma once
// One serial connection to a board running the tester firmware, and the machine facilities the
// bench engines use. The engines only ever see `BenchHost` and `SerialPort`, so unit tests drive
// them with a fake port and a fake clock, and end-to-end tests with real pseudo-terminals.
//
// Framing: bytes are buffered until a LF (at most 1024 bytes buffered, else
// "serial_frame_too_long"; a read asks for at most 256 bytes and never for more than keeps the
// buffer within 1024, but always for at least one); a line is decoded as UTF-8 (invalid
// sequences -> U+FFFD) and trimmed of Unicode White_Space. The identity line
//
//   "TV1 " name(0-48 of [A-Za-z0-9-]) " " boot-id(16 of [0-9a-f])
//
// is the heartbeat (more than 4 s without one -> "heartbeat_lost") and is never handed to the
// caller. "FAULT" -> "instrument_fault".
//
// A board found again: when a local board's port goes away (a read gives end of file, or the
// device is gone) after the board identified itself, and the link has a finder (locator.hpp),
// the port is closed and the same board is looked for every 100 ms, for REFIND_GRACE from that
// moment and never past the heartbeat (4 s after the last identity line). Found, it is opened
// exactly as the first time and its next identity line decides: a changed identity is the
// restart it announces ("tester_reboot", "target_reboot"); the same identity, no board in time, or
// no identity line within the heartbeat keeps "serial_disconnected". Either way the link ends
// there: lines the board sends before its identity line are not handed to the caller, and a line
// written meanwhile is not sent (send_line still succeeds; the link's next polls end it). Without
// a finder (no locator, a remote port, a pseudo-terminal) end of file is "serial_disconnected" at
// once, as it always was.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bench/locator.hpp"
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

// How long a board whose port went away is looked for: a USB re-enumeration. A native-USB ESP32
// that restarts is back on the bus well within a second (esptool reopens such a port after two
// half-second pauses; arduino-cli waits up to 5 s for a board's port after an upload); 3 s leaves
// room for a slow hub and for the firmware's identity line, and stays inside the heartbeat.
inline constexpr std::chrono::milliseconds REFIND_GRACE{3000};

// The port layers' own descriptions of a port that someone else holds: another program's claim on
// a local port, and a remote server's refusal (followed by what it said).
inline constexpr std::string_view LOCAL_PORT_IN_USE = "port is in use by another program";
inline constexpr std::string_view REMOTE_PORT_IN_USE = "port in use by another client";

// Whether an opening failed only because someone else holds the port.
bool port_in_use(std::string_view failure);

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

// Whether a link's board is where it was opened (see "A board found again" above).
enum class Presence : std::uint8_t {
  Here,  // the port is open
  Away,  // the port went away; the same board is looked for
  Back,  // found again and opened; its identity line is awaited
  Gone,  // not found again: every poll fails with "serial_disconnected"
};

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

  std::string port_text;  // the port as the user typed it
  std::string device;     // where it was opened: port_text, or the device a selector named
  bool selected = false;  // port_text named the port by who it is
  bool waited = false;    // opening waited for a port someone else held
  Instant opened{};       // when the port was opened (and last_heard started)
  Presence presence = Presence::Here;
  Instant lost_at{};                    // when the port went away
  Instant next_look{};                  // when the board is next looked for
  std::unique_ptr<BoardFinder> finder;  // null: a board that goes away is not looked for

  bool identified() const { return !boot_id.empty(); }
  // The port went away and the link waits for the board to come back.
  bool away() const { return presence == Presence::Away || presence == Presence::Back; }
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

// Opens the port with the bench settings: `path` as the user typed it, led by the locator of
// `options` (if any) to the device to open. A port someone else holds is tried again every
// 250 ms for options.busy_wait, after one "Waiting up to {N} s for {path} ({why}; held by
// {holders})\n" on stderr (without the holders when none are known); Ctrl-C ends that wait as
// Cancelled. On failure prints "Cannot open {} ({})\n" once on stderr and gives PortUnavailable.
BenchResult<BoardLink> open_board(BenchHost& host, const std::string& path,
                                  const PortOptions& options = {});

// At most one read request, which waits at most `wait` for data; see the framing rules at the
// top of this file.
PollResult poll_line(BoardLink& link, std::chrono::milliseconds wait = READ_TIMEOUT);

// For an engine that drives several boards: sleeps until one of `links` has a line buffered or
// input on its port, or Ctrl-C was pressed, for at most the read time-out. Polling each link
// afterwards with a zero wait takes lines as fast as they arrive on every board, and a silent
// board never holds up a chatty one.
void wait_for_lines(std::span<BoardLink* const> links);

// Writes text and one LF completely; SerialWrite on any error, Cancelled when Ctrl-C came while
// the write waited for a board that does not drain its input. Not written while the board is
// away (the link's polls end it); SerialDisconnected once it is gone.
BenchStatus send_line(BoardLink& link, std::string_view text);

// The reason an engine's time limit, or a trial that ends, gives while a board is being looked
// for again: the board's absence ("serial_disconnected"), whatever the limit would say; told
// then to that link's observer as its failure.
BenchReason unless_away(std::initializer_list<const BoardLink*> links, BenchReason otherwise);

}  // namespace tavrik::bench
