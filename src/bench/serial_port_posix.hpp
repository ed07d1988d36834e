#pragma once
// The bench's serial port on POSIX systems (termios).
//
// Opening: O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC; a port that another program holds with
// TIOCEXCL is refused (asked with TIOCGEXCL where the system has it, since root is let through
// the claim itself); then an exclusive claim taken twice over: flock(LOCK_EX|LOCK_NB), which
// also holds against root, and TIOCEXCL, which holds against programs that do not use flock.
// Raw 8N1, no flow control, CLOCAL|CREAD, HUPCL cleared, VMIN=1 VTIME=0, applied at once (input
// that arrived before opening is kept). No modem-line ioctl is ever sent, so DTR (a reset line
// on many boards) is left as it is. Speed 0 leaves the line speed alone.
//
// Reading: poll() for at most the wait asked for (the 10 ms read time-out, or none when a
// multi-port wait came first), then at most one read(). Nothing within the wait or EAGAIN ->
// TimedOut; EINTR -> Interrupted; a read of 0 bytes, EIO, ENXIO or ENODEV (the device went away)
// -> Closed; any other error -> Error.
// Writing: continues after partial writes and waits for POLLOUT while the output is full, for at
// most 2 s in total; then, or on any other error, it fails. While it waits it checks for Ctrl-C
// every 10 ms and gives up as cancelled.
// Several ports at once: wait_for_input watches their descriptors together (poll(), or select()
// on macOS, whose poll() does not support devices).
// Closing: TIOCNXCL, then close (which drops the flock).

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bench/link.hpp"
#include "model/result.hpp"

namespace tavrik::bench {

// Sleeps until one of the descriptors has input (or a hang-up or error), at most `timeout`;
// with none to watch it simply sleeps.
void wait_for_input(std::span<const int> descriptors, std::chrono::milliseconds timeout);

// The failure message reads like "No such file or directory (os error 2)" or "port is in use by
// another program".
Result<std::unique_ptr<SerialPort>> open_posix_serial_port(const std::string& path,
                                                           std::uint32_t speed);

}  // namespace tavrik::bench
