#include "bench/rfc2217_port_posix.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "bench/port_write_posix.hpp"
#include "bench/telnet.hpp"
#include "model/os_error.hpp"

namespace tavrik::bench {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view SCHEME = "rfc2217://";
constexpr std::size_t EARLY_DATA_LIMIT = 65536;
constexpr std::size_t SERVER_TEXT_LIMIT = 80;
constexpr std::size_t RECEIVE_CHUNK = 4096;
// How long closing waits for the server to end its side of the connection.
constexpr std::chrono::milliseconds CLOSE_LINGER{500};

#if defined(MSG_NOSIGNAL)
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

constexpr const char* ADDRESS_FORMAT =
    "expected rfc2217://HOST:PORT, HOST a name, an IPv4 address or an IPv6 address in brackets, "
    "PORT from 1 to 65535";

// A peer that went away shows as one of these on a connected socket.
bool connection_lost(int error) {
  return error == ECONNRESET || error == EPIPE || error == ETIMEDOUT || error == ENOTCONN ||
         error == ECONNABORTED || error == EHOSTUNREACH || error == ENETUNREACH ||
         error == ENETDOWN || error == EHOSTDOWN;
}

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 60000));
}

// poll() for one event, at most timeout_ms: 1 ready, 0 timed out, -1 error (errno set).
int wait_for(int fd, short events, int timeout_ms) {
  pollfd pfd{fd, events, 0};
  const int ready = poll(&pfd, 1, timeout_ms);
  if (ready > 0 && (pfd.revents & POLLNVAL) != 0) {
    errno = EBADF;
    return -1;
  }
  return ready;
}

// The same until the deadline.
int wait_until(int fd, short events, Clock::time_point deadline) {
  return wait_for(fd, events, milliseconds_left(deadline));
}

// The waits of the opening: as wait_until, in slices of the read time-out, and -2 as soon as
// Ctrl-C has been pressed.
constexpr int CANCELLED = -2;
int wait_opening(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    if (cancel_requested.load(std::memory_order_relaxed)) {
      return CANCELLED;
    }
    const auto now = Clock::now();
    const int ready = wait_until(fd, events, std::min(deadline, now + READ_TIMEOUT));
    if (ready != 0 || now + READ_TIMEOUT >= deadline) {
      return ready;
    }
  }
}

std::string duration_text(milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

const DescriptorWriter SOCKET_WRITER{
    [](int fd, const char* data, std::size_t size) { return send(fd, data, size, SEND_FLAGS); },
    [](int fd, int timeout_ms) {
      return wait_for(fd, POLLOUT, timeout_ms) >= 0 || errno == EINTR;
    }};

// Sends all of `bytes` before the deadline: Failed on an error or when the room never comes.
// While it waits for room it looks for Ctrl-C as often as a poll does, if asked to.
SerialPort::WriteStatus send_all(int fd, std::string_view bytes, Clock::time_point deadline,
                                 bool cancellable = false) {
  return write_with_deadline(fd, bytes, deadline, cancellable, SOCKET_WRITER);
}

bool prepare_socket(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    return false;
  }
  const int on = 1;
  // Command lines are short and their timing is measured: no coalescing delay.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
#if defined(SO_NOSIGPIPE)
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  return true;
}

// What the server said before closing, fit for a one-line message: printable ASCII only, runs
// of anything else as one space, trimmed and bounded.
std::string server_text(std::string_view data) {
  std::string text;
  for (char c : data) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F) {
      text.push_back(c);
    } else if (!text.empty() && text.back() != ' ') {
      text.push_back(' ');
    }
    if (text.size() >= SERVER_TEXT_LIMIT) {
      break;
    }
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

std::string closed_message(std::string_view early_data) {
  const std::string said = server_text(early_data);
  if (said.empty()) {
    return "the server closed the connection";
  }
  std::string lower = said;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("in use") != std::string::npos) {
    return std::string(REMOTE_PORT_IN_USE) + "; the server said \"" + said + "\"";
  }
  return "the server closed the connection; it said \"" + said + "\"";
}

// A socket closed while it still holds unread input is reset at once, and the reset throws away
// what was written and not yet taken by the server: the RESTORE written at the end of a run,
// with a board that never stops sending its identity lines. So our side is shut first, which
// sends what is queued and then the end of the stream, and the server's bytes are read and
// dropped until it ends its side too, for at most CLOSE_LINGER.
void close_orderly(int fd) {
  if (shutdown(fd, SHUT_WR) == 0) {
    const auto deadline = Clock::now() + CLOSE_LINGER;
    std::array<char, RECEIVE_CHUNK> dropped{};
    while (wait_until(fd, POLLIN, deadline) > 0) {
      const ssize_t n = recv(fd, dropped.data(), dropped.size(), 0);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        break;
      }
    }
  }
  close(fd);
}

class Rfc2217Port final : public SerialPort {
 public:
  Rfc2217Port(int fd, telnet::Client client, std::string early_data)
      : m_fd(fd), m_client(std::move(client)), m_early(std::move(early_data)) {}
  ~Rfc2217Port() override { close_orderly(m_fd); }

  int readable_descriptor() const override { return m_fd; }
  bool buffered_input() const override { return !m_early.empty(); }

  ReadResult read(std::span<std::uint8_t> into, milliseconds wait) override {
    if (into.empty()) {
      return {ReadStatus::TimedOut, 0};
    }
    if (!m_early.empty()) {
      return {ReadStatus::Data, take(m_early, into)};
    }
    flush_answers();
    const auto deadline = Clock::now() + wait;
    std::string data;
    for (;;) {
      const int ready = wait_until(m_fd, POLLIN, deadline);
      if (ready == 0) {
        return {ReadStatus::TimedOut, 0};
      }
      if (ready < 0) {
        return {errno == EINTR ? ReadStatus::Interrupted : ReadStatus::Error, 0};
      }
      // Never more raw bytes than fit: the data they carry is no longer than they are.
      std::array<char, RECEIVE_CHUNK> raw{};
      const ssize_t n = recv(m_fd, raw.data(), std::min(raw.size(), into.size()), 0);
      if (n == 0) {
        return {ReadStatus::Closed, 0};
      }
      if (n < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
          continue;
        }
        if (error == EINTR) {
          return {ReadStatus::Interrupted, 0};
        }
        return {connection_lost(error) ? ReadStatus::Closed : ReadStatus::Error, 0};
      }
      m_client.receive(std::string_view(raw.data(), static_cast<std::size_t>(n)), data, m_answers);
      flush_answers();
      if (!data.empty()) {
        return {ReadStatus::Data, take(data, into)};
      }
      // Only negotiation: nothing for the caller yet, so the wait goes on.
    }
  }

  WriteStatus write_all(std::string_view bytes) override {
    std::string out = std::move(m_answers);
    m_answers.clear();
    out.append(telnet::escape(bytes));
    return send_all(m_fd, out, Clock::now() + WRITE_TIMEOUT, true);
  }

 private:
  static std::size_t take(std::string& from, std::span<std::uint8_t> into) {
    const std::size_t n = std::min(from.size(), into.size());
    std::memcpy(into.data(), from.data(), n);
    from.erase(0, n);
    return n;
  }

  // Answers to the server go out without waiting; what does not fit now goes before the next
  // write.
  void flush_answers() {
    while (!m_answers.empty()) {
      const ssize_t n = send(m_fd, m_answers.data(), m_answers.size(), SEND_FLAGS);
      if (n > 0) {
        m_answers.erase(0, static_cast<std::size_t>(n));
      } else if (!(n < 0 && errno == EINTR)) {
        return;
      }
    }
  }

  int m_fd;
  telnet::Client m_client;
  std::string m_early;    // device bytes that came with the negotiation
  std::string m_answers;  // owed to the server, not yet sent
};

// What an opening cut short by Ctrl-C gives: a port that is already cancelled, so that the
// caller's next poll reports the cancellation like any other.
class CancelledPort final : public SerialPort {
 public:
  ReadResult read(std::span<std::uint8_t>, milliseconds) override {
    return {ReadStatus::Interrupted, 0};
  }
  WriteStatus write_all(std::string_view) override { return WriteStatus::Cancelled; }
  bool buffered_input() const override { return true; }  // never worth a wait
};

// The connected socket, or CANCELLED.
Result<int> connect_within(const RemotePortAddress& address, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int lookup = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (lookup != 0) {
    if (lookup == EAI_NONAME
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
        || lookup == EAI_NODATA
#endif
    ) {
      return Failure{"host name not found: " + address.host};
    }
    if (lookup == EAI_SYSTEM) {
      return Failure{"name lookup failed: " + model::os_error_text(errno)};
    }
    return Failure{std::string("name lookup failed: ") + gai_strerror(lookup)};
  }
  std::string last_error = "no address for " + address.host;
  bool timed_out = false;
  for (const addrinfo* a = found; a != nullptr && !timed_out; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) {
      last_error = model::os_error_text(errno);
      continue;
    }
    if (!prepare_socket(fd)) {
      last_error = model::os_error_text(errno);
      close(fd);
      continue;
    }
    int error = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      while (error == EINPROGRESS || error == EINTR) {
        const int ready = wait_opening(fd, POLLOUT, deadline);
        if (ready == CANCELLED) {
          close(fd);
          freeaddrinfo(found);
          return CANCELLED;
        }
        if (ready == 0) {
          timed_out = true;
          break;
        }
        if (ready < 0) {
          error = errno;
          continue;
        }
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
          error = errno;
        }
        break;
      }
    }
    if (!timed_out && error == 0) {
      freeaddrinfo(found);
      return fd;
    }
    if (!timed_out) {
      last_error = model::os_error_text(error);
    }
    close(fd);
  }
  freeaddrinfo(found);
  if (timed_out) {
    return Failure{"no connection within " + duration_text(limit)};
  }
  return Failure{last_error};
}

}  // namespace

// A scheme is matched without regard to case (RFC 3986): "RFC2217://" names the same port.
bool is_remote_port(std::string_view text) {
  return text.size() >= SCHEME.size() &&
         std::equal(SCHEME.begin(), SCHEME.end(), text.begin(), [](char scheme, char typed) {
           return scheme ==
                  (typed >= 'A' && typed <= 'Z' ? static_cast<char>(typed - 'A' + 'a') : typed);
         });
}

Result<RemotePortAddress> parse_remote_port(std::string_view text) {
  if (!is_remote_port(text)) {
    return Failure{ADDRESS_FORMAT};
  }
  std::string_view rest = text.substr(SCHEME.size());
  std::string_view host;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      return Failure{ADDRESS_FORMAT};
    }
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (host.find(':') == std::string_view::npos) {
      return Failure{ADDRESS_FORMAT};  // brackets hold an IPv6 address only
    }
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
      return Failure{ADDRESS_FORMAT};
    }
    host = rest.substr(0, colon);
    rest.remove_prefix(colon);
  }
  if (host.empty() || !rest.starts_with(':')) {
    return Failure{ADDRESS_FORMAT};
  }
  for (char c : host) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '/' || c == '[' || c == ']' || c == '@' || c == '?' ||
        c == '#') {
      return Failure{ADDRESS_FORMAT};
    }
  }
  const std::string_view port = rest.substr(1);
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return Failure{ADDRESS_FORMAT};
  }
  const unsigned long number = std::stoul(std::string(port));
  if (number == 0 || number > 65535) {
    return Failure{ADDRESS_FORMAT};
  }
  return RemotePortAddress{std::string(host), std::to_string(number)};
}

Result<std::unique_ptr<SerialPort>> rfc2217_port_over(int fd, milliseconds negotiation) {
  auto fail = [fd](std::string message) -> Result<std::unique_ptr<SerialPort>> {
    close(fd);
    return Failure{std::move(message)};
  };
  if (!prepare_socket(fd)) {
    return fail(model::os_error_text(errno));
  }
  const auto deadline = Clock::now() + negotiation;
  telnet::Client client;
  std::string early;
  std::string answers;
  // A server that refuses us may hang up before our first words reach it; what it said before
  // is still waiting to be read.
  auto lost = [&] {
    const int error = errno;
    if (!connection_lost(error)) {
      return fail(model::os_error_text(error));
    }
    std::array<char, RECEIVE_CHUNK> raw{};
    ssize_t n = 0;
    while (early.size() <= EARLY_DATA_LIMIT && (n = recv(fd, raw.data(), raw.size(), 0)) > 0) {
      client.receive(std::string_view(raw.data(), static_cast<std::size_t>(n)), early, answers);
    }
    return fail(closed_message(early));
  };
  if (send_all(fd, client.start(), deadline) != SerialPort::WriteStatus::Written) {
    return lost();
  }
  while (!client.ready()) {
    if (client.refusal()) {
      return fail(*client.refusal());
    }
    const int ready = wait_opening(fd, POLLIN, deadline);
    if (ready == CANCELLED) {
      close(fd);
      return std::unique_ptr<SerialPort>(std::make_unique<CancelledPort>());
    }
    if (ready == 0) {
      return fail("no RFC 2217 negotiation within " + duration_text(negotiation));
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail(model::os_error_text(errno));
    }
    std::array<char, RECEIVE_CHUNK> raw{};
    const ssize_t n = recv(fd, raw.data(), raw.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      continue;
    }
    if (n == 0) {
      return fail(closed_message(early));
    }
    if (n < 0) {
      return lost();
    }
    client.receive(std::string_view(raw.data(), static_cast<std::size_t>(n)), early, answers);
    if (early.size() > EARLY_DATA_LIMIT) {
      return fail("the server sent more than " + std::to_string(EARLY_DATA_LIMIT) +
                  " bytes before the negotiation ended");
    }
    if (!answers.empty() && send_all(fd, answers, deadline) != SerialPort::WriteStatus::Written) {
      return lost();
    }
    answers.clear();
  }
  return std::unique_ptr<SerialPort>(
      std::make_unique<Rfc2217Port>(fd, std::move(client), std::move(early)));
}

Result<std::unique_ptr<SerialPort>> open_rfc2217_port(const std::string& text,
                                                      OpeningLimits limits) {
  auto address = parse_remote_port(text);
  if (!address) {
    return Failure{std::move(address).error()};
  }
  auto fd = connect_within(address.value(), limits.connect);
  if (!fd) {
    return Failure{std::move(fd).error()};
  }
  if (fd.value() == CANCELLED) {
    return std::unique_ptr<SerialPort>(std::make_unique<CancelledPort>());
  }
  return rfc2217_port_over(fd.value(), limits.negotiation);
}

}  // namespace tavrik::bench
