#include "bench/serial_port_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "bench/port_write_posix.hpp"
#include "model/os_error.hpp"

namespace tavrik::bench {

namespace {

bool device_gone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

enum class Wait { Ready, TimedOut, Failed, Closed };

// Waits until the port can be read (or written), at most timeout_ms. macOS's poll() does not
// support character devices, so there the wait is a select(); elsewhere a poll().
Wait wait_for(int fd, bool for_write, int timeout_ms) {
#if defined(__APPLE__)
  if (fd >= FD_SETSIZE) {
    errno = EBADF;
    return Wait::Failed;
  }
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int ready =
      select(fd + 1, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr, &tv);
  if (ready < 0) {
    return Wait::Failed;
  }
  return ready == 0 ? Wait::TimedOut : Wait::Ready;
#else
  pollfd pfd{fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
  const int ready = poll(&pfd, 1, timeout_ms);
  if (ready < 0) {
    return Wait::Failed;
  }
  if (ready == 0) {
    return Wait::TimedOut;
  }
  if ((pfd.revents & POLLNVAL) != 0) {
    errno = EBADF;
    return Wait::Failed;
  }
  if (for_write && (pfd.revents & (POLLERR | POLLHUP)) != 0 && (pfd.revents & POLLOUT) == 0) {
    return Wait::Closed;
  }
  return Wait::Ready;
#endif
}

int whole_ms(std::chrono::milliseconds wait) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60000));
}

}  // namespace

void wait_for_input(std::span<const int> descriptors, std::chrono::milliseconds timeout) {
  const int timeout_ms = whole_ms(timeout);
#if defined(__APPLE__)
  fd_set set;
  FD_ZERO(&set);
  int highest = -1;
  for (const int fd : descriptors) {
    if (fd >= 0 && fd < FD_SETSIZE) {
      FD_SET(fd, &set);
      highest = std::max(highest, fd);
    }
  }
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // With nothing to watch this is a plain sleep, so a caller never spins.
  select(highest + 1, highest >= 0 ? &set : nullptr, nullptr, nullptr, &tv);
#else
  std::array<pollfd, WAITED_PORTS_LIMIT> fds{};
  std::size_t count = 0;
  for (const int fd : descriptors) {
    if (fd >= 0 && count < fds.size()) {
      fds[count++] = pollfd{fd, POLLIN, 0};
    }
  }
  // Any outcome ends the wait: data, a hang-up or an error is for the next read to report.
  poll(fds.data(), count, timeout_ms);
#endif
}

namespace {

const DescriptorWriter DEVICE_WRITER{
    [](int fd, const char* data, std::size_t size) { return ::write(fd, data, size); },
    [](int fd, int timeout_ms) {
      const Wait wait = wait_for(fd, true, timeout_ms);
      return !((wait == Wait::Failed && errno != EINTR) || wait == Wait::Closed);
    }};

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(int fd) : m_fd(fd) {}
  ~PosixSerialPort() override {
    ioctl(m_fd, TIOCNXCL);
    close(m_fd);
  }

  int readable_descriptor() const override { return m_fd; }

  ReadResult read(std::span<std::uint8_t> into, std::chrono::milliseconds wait) override {
    switch (wait_for(m_fd, false, whole_ms(wait))) {
      case Wait::TimedOut:
        return {ReadStatus::TimedOut, 0};
      case Wait::Failed:
        return {errno == EINTR ? ReadStatus::Interrupted : ReadStatus::Error, 0};
      case Wait::Ready:
      case Wait::Closed:
        break;
    }
    const ssize_t n = ::read(m_fd, into.data(), into.size());
    if (n > 0) {
      return {ReadStatus::Data, static_cast<std::size_t>(n)};
    }
    if (n == 0) {
      return {ReadStatus::Closed, 0};
    }
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      return {ReadStatus::TimedOut, 0};
    }
    if (error == EINTR) {
      return {ReadStatus::Interrupted, 0};
    }
    return {device_gone(error) ? ReadStatus::Closed : ReadStatus::Error, 0};
  }

  WriteStatus write_all(std::string_view bytes) override {
    return write_with_deadline(m_fd, bytes, std::chrono::steady_clock::now() + WRITE_TIMEOUT, true,
                               DEVICE_WRITER);
  }

 private:
  int m_fd;
};

speed_t speed_constant(std::uint32_t speed) {
  switch (speed) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    default:
      return B115200;
  }
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_posix_serial_port(const std::string& path,
                                                           std::uint32_t speed) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Failure{model::os_error_text(errno)};
  }
  bool exclusive = false;
  auto fail = [&](std::string message) -> Result<std::unique_ptr<SerialPort>> {
    if (exclusive) {
      ioctl(fd, TIOCNXCL);
    }
    close(fd);
    return Failure{std::move(message)};
  };
#ifdef TIOCGEXCL
  // Root opens a port whatever another program's TIOCEXCL says, so the kernel is asked first; a
  // failing question (an old kernel, not a terminal) leaves the decision to the steps below.
  int claimed = 0;
  if (ioctl(fd, TIOCGEXCL, &claimed) == 0 && claimed != 0) {
    return fail(std::string(LOCAL_PORT_IN_USE));
  }
#endif
  // Root bypasses TIOCEXCL, so the flock is what keeps a second tavrik off the port.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      return fail(std::string(LOCAL_PORT_IN_USE));
    }
    if (error != EOPNOTSUPP && error != ENOTSUP) {
      return fail(model::os_error_text(error));
    }
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    return fail(model::os_error_text(errno));
  }
  exclusive = true;

  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    return fail(model::os_error_text(errno));
  }
  cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= static_cast<tcflag_t>(CLOCAL | CREAD | CS8);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  // Speed 0 means "leave it": cfsetospeed(B0) would hang the line up and drop DTR.
  if (speed != 0) {
    if (cfsetispeed(&tio, speed_constant(speed)) != 0 ||
        cfsetospeed(&tio, speed_constant(speed)) != 0) {
      return fail(model::os_error_text(errno));
    }
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    return fail(model::os_error_text(errno));
  }
  return std::unique_ptr<SerialPort>(std::make_unique<PosixSerialPort>(fd));
}

}  // namespace tavrik::bench
