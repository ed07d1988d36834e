#include "commands/io.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrik::commands {

void FdSink::write(std::string_view bytes) {
  while (m_error == 0 && !bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A descriptor another program made non-blocking: wait until it takes more.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{m_fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    m_error = n < 0 ? errno : EIO;
  }
}

bool FdSink::is_terminal() const { return ::isatty(m_fd) == 1; }

std::uint16_t FdSink::terminal_columns() const {
  winsize size{};
  if (!is_terminal() || ::ioctl(m_fd, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

bool FdSink::ready_for_more() const {
  pollfd ready{m_fd, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}

std::optional<std::uint64_t> FdSink::terminal_device() const {
  struct stat status {};
  if (!is_terminal() || ::fstat(m_fd, &status) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_rdev);
}

bool same_terminal(const OutputSink& a, const OutputSink& b) {
  const auto device = a.terminal_device();
  return device.has_value() && device == b.terminal_device();
}

}  // namespace tavrik::commands
