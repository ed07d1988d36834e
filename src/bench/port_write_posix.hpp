#pragma once
// The write loop of both POSIX ports, the local terminal device and the RFC 2217 socket: every
// byte written, continuing after partial writes and EINTR; while the output is full it waits for
// room, never past the deadline, and when cancellable in slices of the read time-out with a look
// for Ctrl-C before each, so that a write notices Ctrl-C as quickly as a poll does.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string_view>

#include "bench/link.hpp"

namespace tavrik::bench {

// The longest a port write waits for room in its output, in total.
inline constexpr auto WRITE_TIMEOUT = std::chrono::seconds{2};

// How one kind of port writes to its descriptor.
struct DescriptorWriter {
  // One write: the count written, or -1 with errno set (write(2), send(2)).
  ssize_t (*write_some)(int fd, const char* data, std::size_t size);
  // Waits at most timeout_ms for room; false when the wait shows the port failed or gone (a wait
  // cut short by a signal is not a failure).
  bool (*wait_for_room)(int fd, int timeout_ms);
};

// Written; Failed on an error of the write or the wait, or at the deadline (errno as the
// failing call left it); Cancelled, when `cancellable`, at Ctrl-C while waiting for room.
SerialPort::WriteStatus write_with_deadline(int fd, std::string_view bytes, Instant deadline,
                                            bool cancellable, const DescriptorWriter& writer);

}  // namespace tavrik::bench
