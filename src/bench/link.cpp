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
// How often a busy port is tried again, and a board that went away looked for.
constexpr auto BUSY_RETRY = 250ms;
constexpr auto LOOK_EVERY = 100ms;

void notice(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void tell_note(const BoardLink& link, const std::string& text, Instant at) {
  if (link.observer != nullptr) {
    link.observer->note(static_cast<model::Board>(link.board), text, at);
  }
}

// How long the board has gone without an identity line (since its port opened, if it never sent
// one).
Instant::duration unheard_for(const BoardLink& link, Instant now) {
  return now > link.last_heard ? now - link.last_heard : Instant::duration::zero();
}

void tell_failed(const BoardLink& link, BenchReason reason) {
  if (link.observer != nullptr && link.host != nullptr) {
    link.observer->failed(static_cast<model::Board>(link.board), reason,
                          unheard_for(link, link.host->now()));
  }
}

// The link ends here: the board is not coming back as the one that was opened.
PollResult board_gone(BoardLink& link) {
  link.presence = Presence::Gone;
  link.port.reset();
  return BenchFailure{BenchReason::SerialDisconnected};
}

// End of file on the port: the board went away. A board that identified itself and can be found
// again is looked for; the old port is closed at once, since a USB serial driver gives the node's
// number to the board's next appearance only once every holder of the old one has let go.
PollResult port_went_away(BoardLink& link, Instant now) {
  if (link.finder == nullptr || !link.identified()) {
    return BenchFailure{BenchReason::SerialDisconnected};
  }
  link.port.reset();
  // Bytes of the old connection can never complete a line of the new one.
  link.rx_buffer.clear();
  if (link.presence == Presence::Here) {
    link.lost_at = now;
    tell_note(
        link,
        "port closed; looking for the same board for " + model::tenths_text(REFIND_GRACE) + " s",
        now);
  }
  link.presence = Presence::Away;
  link.next_look = now;
  return NoLine{};
}

// One step of looking for a board that went away.
PollResult look_again(BoardLink& link, Instant now, std::chrono::milliseconds wait) {
  if (now - link.lost_at > REFIND_GRACE || unheard_for(link, now) > HEARTBEAT) {
    tell_note(link, "not back in time", now);
    return board_gone(link);
  }
  if (now >= link.next_look) {
    link.next_look = now + LOOK_EVERY;
    if (std::optional<std::string> found = link.finder->find()) {
      // Opened as the first time; a port that is still settling (udev has not given it its group
      // yet, a modem prober holds it) is tried again at the next look.
      if (auto port = link.host->open_port(*found)) {
        link.port = std::move(port).value();
        link.device = *found;
        link.presence = Presence::Back;
        tell_note(link, "found again at " + *found, link.host->now());
        return NoLine{};
      }
    }
  }
  // Nothing to read meanwhile: sleep out the wait rather than return at once, so that a caller
  // polling this board alone does not spin.
  const auto until_look = std::chrono::ceil<std::chrono::milliseconds>(link.next_look - now);
  if (wait.count() > 0) {
    link.host->wait_readable({}, std::min(wait, until_look));
  }
  return NoLine{};
}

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
    if (link.observer != nullptr) {
      link.observer->identified(static_cast<model::Board>(link.board), link.name, link.boot_id);
    }
    return NoLine{};
  }
  if (name == link.name && boot_id == link.boot_id) {
    if (link.presence == Presence::Back) {
      // The same board, found again without a restart: what it said while it was away is lost,
      // so the bench cannot vouch for the trial.
      return board_gone(link);
    }
    link.last_heard = link.taken;
    return NoLine{};
  }
  link.presence = link.presence == Presence::Back ? Presence::Gone : link.presence;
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

bool port_in_use(std::string_view failure) {
  return failure == LOCAL_PORT_IN_USE || failure.starts_with(REMOTE_PORT_IN_USE);
}

BenchResult<BoardLink> open_board(BenchHost& host, const std::string& path,
                                  const PortOptions& options) {
  PortLocator::Located located{path, false};
  if (options.locator != nullptr) {
    auto found = options.locator->locate(path);
    if (!found) {
      notice("Cannot open " + path + " (" + found.error() + ")\n");
      return BenchFailure{BenchReason::PortUnavailable};
    }
    located = std::move(found).value();
  }
  const Instant give_up = host.now() + options.busy_wait;
  bool told = false;
  for (;;) {
    auto port = host.open_port(located.device);
    if (port) {
      BoardLink link;
      link.port = std::move(port).value();
      link.last_heard = host.now();
      link.opened = link.last_heard;
      link.host = &host;
      link.port_text = path;
      link.device = located.device;
      link.selected = located.selected;
      link.waited = told;
      if (options.locator != nullptr) {
        link.finder = options.locator->finder(path, located.device);
      }
      return link;
    }
    if (!port_in_use(port.error()) || host.now() >= give_up) {
      notice("Cannot open " + path + " (" + port.error() + ")\n");
      return BenchFailure{BenchReason::PortUnavailable};
    }
    if (!told) {
      told = true;
      const std::string holders =
          options.locator != nullptr ? options.locator->holders(located.device) : std::string();
      notice("Waiting up to " + std::to_string(options.busy_wait.count()) + " s for " + path +
             " (" + port.error() + (holders.empty() ? "" : "; held by " + holders) + ")\n");
    }
    // Slices of the read time-out, so Ctrl-C ends the wait as quickly as it ends a poll.
    const Instant retry = std::min(host.now() + BUSY_RETRY, give_up);
    while (host.now() < retry) {
      if (cancel_requested.load(std::memory_order_relaxed)) {
        return BenchFailure{BenchReason::Cancelled};
      }
      host.wait_readable({}, READ_TIMEOUT);
    }
  }
}

void watch_link(BoardLink& link, ProgressObserver* observer, model::Board board) {
  link.observer = observer;
  link.board = static_cast<std::uint8_t>(board);
  if (link.selected) {
    tell_note(link, link.port_text + " is " + link.device, link.opened);
  }
}

void tell_phase(const BoardLink& link, model::Phase phase, std::uint16_t number, Instant at) {
  if (link.observer != nullptr) {
    link.observer->phase(phase, number, at);
  }
}

namespace {

// A failure of the link, told to its observer with how long the board had gone unheard.
template <class T>
BenchResult<T> told(const BoardLink& link, BenchResult<T> result) {
  if (!result) {
    tell_failed(link, result.error());
  }
  return result;
}

PollResult poll_once(BoardLink& link, std::chrono::milliseconds wait) {
  if (cancel_requested.load(std::memory_order_relaxed)) {
    return BenchFailure{BenchReason::Cancelled};
  }
  if (link.presence == Presence::Gone) {
    return BenchFailure{BenchReason::SerialDisconnected};
  }
  if (link.host == nullptr || (!link.port && link.presence != Presence::Away)) {
    return BenchFailure{BenchReason::SerialRead};
  }
  const Instant now = link.host->now();
  if (link.observer != nullptr) {
    link.observer->tick(now);
  }
  if (link.presence == Presence::Away) {
    return look_again(link, now, wait);
  }
  if (unheard_for(link, now) > HEARTBEAT) {
    if (link.presence == Presence::Back) {
      return board_gone(link);  // found again, but it never said who it is
    }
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
        return port_went_away(link, now);
      case SerialPort::ReadStatus::Data:
        if (read.count == 0) {
          return port_went_away(link, now);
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
  if (text.starts_with(IDENTITY_MAGIC)) {
    return take_identity(link, text.substr(IDENTITY_MAGIC.size()));
  }
  if (link.presence == Presence::Back) {
    return NoLine{};  // a board found again is heard only for its identity
  }
  if (text.size() < IDENTITY_MAGIC.size()) {
    return Line{std::string(text)};
  }
  if (text == "FAULT") {
    return BenchFailure{BenchReason::InstrumentFault};
  }
  return Line{std::string(text)};
}

BenchStatus send_once(BoardLink& link, std::string_view text) {
  if (link.presence == Presence::Gone) {
    return BenchFailure{BenchReason::SerialDisconnected};
  }
  if (link.presence == Presence::Away) {
    if (link.host != nullptr) {
      tell_note(link, "not sent while the board is away: " + std::string(text), link.host->now());
    }
    return Ok{};
  }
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

}  // namespace

void tell_unopened(ProgressObserver* observer, model::Board board) {
  if (observer != nullptr) {
    observer->failed(board, BenchReason::PortUnavailable, Instant::duration::zero());
  }
}

LeftOverWatch::LeftOverWatch(std::initializer_list<const BoardLink*> links) {
  std::copy_n(links.begin(), std::min(links.size(), m_links.size()), m_links.begin());
}

LeftOverWatch::~LeftOverWatch() {
  for (const BoardLink* link : m_links) {
    if (link != nullptr && link->observer != nullptr && link->host != nullptr &&
        !link->rx_buffer.empty()) {
      link->observer->left_over(static_cast<model::Board>(link->board), link->rx_buffer,
                                link->host->now());
    }
  }
}

PollResult poll_line(BoardLink& link, std::chrono::milliseconds wait) {
  return told(link, poll_once(link, wait));
}

BenchStatus send_line(BoardLink& link, std::string_view text) {
  return told(link, send_once(link, text));
}

void wait_for_lines(std::span<BoardLink* const> links) {
  if (cancel_requested.load(std::memory_order_relaxed) || links.empty()) {
    return;
  }
  BenchHost* const host = links.front()->host;
  std::array<SerialPort*, WAITED_PORTS_LIMIT> ports{};
  std::size_t count = 0;
  for (BoardLink* link : links) {
    if (link->presence == Presence::Away && link->host == host) {
      continue;  // nothing to watch until it is found again; its polls look for it
    }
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

BenchReason unless_away(std::initializer_list<const BoardLink*> links, BenchReason otherwise) {
  for (const BoardLink* link : links) {
    if (link->away()) {
      // The board's absence ends the experiment as a failure of its link would.
      tell_failed(*link, BenchReason::SerialDisconnected);
      return BenchReason::SerialDisconnected;
    }
  }
  return otherwise;
}

}  // namespace tavrik::bench
