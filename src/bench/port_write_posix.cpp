#include "bench/port_write_posix.hpp"

#include <algorithm>
#include <cerrno>

namespace tavrik::bench {

SerialPort::WriteStatus write_with_deadline(int fd, std::string_view bytes, Instant deadline,
                                            bool cancellable, const DescriptorWriter& writer) {
  using Status = SerialPort::WriteStatus;
  using std::chrono::milliseconds;
  while (!bytes.empty()) {
    const ssize_t n = writer.write_some(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return Status::Failed;
    }
    // The output is full: wait for room.
    if (cancellable && cancel_requested.load(std::memory_order_relaxed)) {
      return Status::Cancelled;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return Status::Failed;
    }
    milliseconds wait = std::chrono::ceil<milliseconds>(deadline - now);
    if (cancellable) {
      wait = std::min(wait, READ_TIMEOUT);
    }
    const auto timeout_ms = std::clamp<milliseconds::rep>(wait.count(), 0, 60000);
    if (!writer.wait_for_room(fd, static_cast<int>(timeout_ms))) {
      return Status::Failed;
    }
  }
  return Status::Written;
}

}  // namespace tavrik::bench
