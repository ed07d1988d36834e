#include "bench/cancel.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "bench/link.hpp"

namespace tavrik::bench {

namespace {

// Write end of the notification pipe; the handler may only make async-signal-safe calls, so it
// hands the notification to an ordinary thread through this pipe.
volatile std::sig_atomic_t g_notify_fd = -1;
bool g_installed = false;

extern "C" void on_interrupt(int) {
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: if the pipe is full a notification is already pending.
  const ssize_t written = write(g_notify_fd, &byte, 1);
  static_cast<void>(written);
  errno = saved;
}

void deliver_notifications(int fd) {
  char bytes[64];
  for (;;) {
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n > 0) {
      cancel_requested.store(true, std::memory_order_relaxed);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the write end was closed: installation was abandoned
    }
  }
  close(fd);
}

bool set_fd_flags(int fd, bool nonblocking) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    return false;
  }
  if (!nonblocking) {
    return true;
  }
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

BenchStatus install_cancel_handler() {
  if (g_installed) {
    return Ok{};
  }
  int fds[2];
  if (pipe(fds) != 0) {
    return BenchFailure{BenchReason::InterruptHandler};
  }
  if (!set_fd_flags(fds[0], false) || !set_fd_flags(fds[1], true)) {
    close(fds[0]);
    close(fds[1]);
    return BenchFailure{BenchReason::InterruptHandler};
  }
  try {
    std::thread(deliver_notifications, fds[0]).detach();
  } catch (const std::system_error&) {
    close(fds[0]);
    close(fds[1]);
    return BenchFailure{BenchReason::InterruptHandler};
  }
  g_notify_fd = fds[1];

  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0) {
    g_notify_fd = -1;
    close(fds[1]);  // the thread sees the end of the pipe and closes its side
    return BenchFailure{BenchReason::InterruptHandler};
  }
  g_installed = true;
  return Ok{};
}

}  // namespace tavrik::bench
