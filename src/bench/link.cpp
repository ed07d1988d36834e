#include "bench/link.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "bench/progress.hpp"
#include "bench/protocol.hpp"
#include "model/text.hpp"

namespace tavrik::bench {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t READ_CHUNK = 256;
constexpr std::size_t FRAME_LIMIT = 1024;
constexpr std::size_t NAME_LIMIT = 48;
constexpr std::size_t BOOT_ID_LENGTH = 16;
constexpr auto HEARTBEAT = 4s;
constexpr std::string_view IDENTITY_MAGIC = "TV1 ";

bool valid_name(std::string_view name) {
  if (name.size() > NAME_LIMIT) {
    return false;
  }
  for (char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool valid_boot_id(std::string_view id) {
  if (id.size() != BOOT_ID_LENGTH) {
    return false;
  }
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// The identity line has been recognised by its magic; it never reaches the caller.
PollResult take_identity(BoardLink& link, std::string_view rest) {
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) {
    return BenchFailure{BenchReason::BadIdentity};
  }
  const std::string_view name = rest.substr(0, space);
  const std::string_view boot_id = rest.substr(space + 1);
  if (!valid_name(name) || !valid_boot_id(boot_id)) {
    return BenchFailure{BenchReason::BadIdentity};
  }
  if (!link.identified()) {
    link.name = std::string(name);
    link.boot_id = std::string(boot_id);
    link.last_heard = link.taken;
    return NoLine{};
  }
  if (name == link.name && boot_id == link.boot_id) {
    link.last_heard = link.taken;
    return NoLine{};
  }
  return BenchFailure{link.name == "tester" ? BenchReason::TesterReboot
                                            : BenchReason::TargetReboot};
}

}  // namespace

std::uint32_t line_speed_for(std::string_view path) {
  constexpr std::string_view PTY_PREFIX = "/dev/ttys";
  if (path.size() <= PTY_PREFIX.size() || !path.starts_with(PTY_PREFIX)) {
    return 115200;
  }
  for (char c : path.substr(PTY_PREFIX.size())) {
    if (c < '0' || c > '9') {
      return 115200;
    }
  }
  return 0;
}

BenchResult<BoardLink> open_board(BenchHost& host, const std::string& path) {
  auto port = host.open_port(path);
  if (!port) {
    const std::string notice = "Cannot open " + path + " (" + port.error() + ")\n";
    std::fwrite(notice.data(), 1, notice.size(), stderr);
    std::fflush(stderr);
    return BenchFailure{BenchReason::PortUnavailable};
  }
  BoardLink link;
  link.port = std::move(port).value();
  link.last_heard = host.now();
  link.host = &host;
  return link;
}

void watch_link(BoardLink& link, ProgressObserver* observer, model::Board board) {
  link.observer = observer;
  link.board = static_cast<std::uint8_t>(board);
}

void tell_phase(const BoardLink& link, model::Phase phase, std::uint16_t number, Instant at) {
  if (link.observer != nullptr) {
    link.observer->phase(phase, number, at);
  }
}

PollResult poll_line(BoardLink& link, std::chrono::milliseconds wait) {
  if (cancel_requested.load(std::memory_order_relaxed)) {
    return BenchFailure{BenchReason::Cancelled};
  }
  if (link.host == nullptr || !link.port) {
    return BenchFailure{BenchReason::SerialRead};
  }
  const Instant now = link.host->now();
  if (link.observer != nullptr) {
    link.observer->tick(now);
  }
  const auto elapsed = now > link.last_heard ? now - link.last_heard : Instant::duration::zero();
  if (elapsed > HEARTBEAT) {
    return BenchFailure{BenchReason::HeartbeatLost};
  }
  // An oversized buffer stays oversized, so the link keeps failing the same way even when a
  // later read would time out.
  if (link.rx_buffer.size() > FRAME_LIMIT) {
    return BenchFailure{BenchReason::SerialFrameTooLong};
  }
  if (link.rx_buffer.find('\n') == std::string::npos) {
    // Never more than keeps the buffer within the frame limit (but at least one byte), so a line
    // under the limit is taken whole however the bytes after it happen to arrive.
    std::array<std::uint8_t, READ_CHUNK> scratch{};
    const std::size_t room = FRAME_LIMIT - link.rx_buffer.size();
    const std::size_t want = std::clamp<std::size_t>(room, 1, READ_CHUNK);
    const SerialPort::ReadResult read = link.port->read(std::span(scratch).first(want), wait);
    switch (read.status) {
      case SerialPort::ReadStatus::TimedOut:
      case SerialPort::ReadStatus::Interrupted:
        return NoLine{};
      case SerialPort::ReadStatus::Error:
        return BenchFailure{BenchReason::SerialRead};
      case SerialPort::ReadStatus::Closed:
        return BenchFailure{BenchReason::SerialDisconnected};
      case SerialPort::ReadStatus::Data:
        if (read.count == 0) {
          return BenchFailure{BenchReason::SerialDisconnected};
        }
        link.rx_buffer.append(reinterpret_cast<const char*>(scratch.data()),
                              std::min(read.count, want));
        break;
    }
    if (link.rx_buffer.size() > FRAME_LIMIT) {
      return BenchFailure{BenchReason::SerialFrameTooLong};
    }
  }
  const std::size_t lf = link.rx_buffer.find('\n');
  if (lf == std::string::npos) {
    return NoLine{};
  }
  // The clock is read once, here: whatever the observer does with the line (a transcript
  // write-out, a redraw) must not move the time the engine gives it.
  link.taken = link.host->now();
  if (link.observer != nullptr) {
    std::string_view frame = std::string_view(link.rx_buffer).substr(0, lf);
    if (frame.ends_with('\r')) {
      frame.remove_suffix(1);
    }
    link.observer->received(static_cast<model::Board>(link.board), frame, link.taken);
  }
  const std::string decoded =
      model::decode_utf8_lossy(std::string_view(link.rx_buffer).substr(0, lf + 1));
  link.rx_buffer.erase(0, lf + 1);
  const std::string_view text = trim_white_space(decoded);
  if (text.size() < IDENTITY_MAGIC.size()) {
    return Line{std::string(text)};
  }
  if (text.starts_with(IDENTITY_MAGIC)) {
    return take_identity(link, text.substr(IDENTITY_MAGIC.size()));
  }
  if (text == "FAULT") {
    return BenchFailure{BenchReason::InstrumentFault};
  }
  return Line{std::string(text)};
}

BenchStatus send_line(BoardLink& link, std::string_view text) {
  if (!link.port) {
    return BenchFailure{BenchReason::SerialWrite};
  }
  std::string bytes;
  bytes.reserve(text.size() + 1);
  bytes.append(text);
  bytes.push_back('\n');
  switch (link.port->write_all(bytes)) {
    case SerialPort::WriteStatus::Written:
      if (link.observer != nullptr && link.host != nullptr) {
        link.observer->sent(static_cast<model::Board>(link.board), text, link.host->now());
      }
      return Ok{};
    case SerialPort::WriteStatus::Cancelled:
      return BenchFailure{BenchReason::Cancelled};
    case SerialPort::WriteStatus::Failed:
      break;
  }
  return BenchFailure{BenchReason::SerialWrite};
}

void wait_for_lines(std::span<BoardLink* const> links) {
  if (cancel_requested.load(std::memory_order_relaxed) || links.empty()) {
    return;
  }
  BenchHost* const host = links.front()->host;
  std::array<SerialPort*, WAITED_PORTS_LIMIT> ports{};
  std::size_t count = 0;
  for (BoardLink* link : links) {
    // A buffered line, or a link that will fail at once, needs no waiting.
    if (host == nullptr || link->host != host || !link->port ||
        link->rx_buffer.find('\n') != std::string::npos || link->rx_buffer.size() > FRAME_LIMIT ||
        count == ports.size()) {
      return;
    }
    ports[count++] = link->port.get();
  }
  host->wait_readable(std::span(ports).first(count), READ_TIMEOUT);
}

}  // namespace tavrik::bench
