#include <array>
#include <chrono>

#if defined(__APPLE__)
#include <time.h>
#endif

#include "bench/link.hpp"
#include "bench/rfc2217_port_posix.hpp"
#include "bench/serial_port_posix.hpp"

namespace tavrik::bench {

namespace {

class SystemHost final : public BenchHost {
 public:
  // CLOCK_MONOTONIC on Linux; on macOS the uptime clock, which stands still while the host
  // sleeps. (steady_clock there is CLOCK_MONOTONIC_RAW, which keeps counting through sleep, so a
  // host that slept would wake to lost heartbeats and expired time limits.) Every bench instant
  // comes from here, so the clock's epoch does not matter.
  Instant now() override {
#if defined(__APPLE__)
    const auto uptime = std::chrono::nanoseconds{
        static_cast<std::chrono::nanoseconds::rep>(clock_gettime_nsec_np(CLOCK_UPTIME_RAW))};
    return Instant{std::chrono::duration_cast<Instant::duration>(uptime)};
#else
    return std::chrono::steady_clock::now();
#endif
  }

  std::optional<std::chrono::nanoseconds> wall_clock() override {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    if (since_epoch.count() < 0) {
      return std::nullopt;
    }
    return since_epoch;
  }

  // "rfc2217://HOST:PORT" is a board on another machine; any other text is a device path.
  Result<std::unique_ptr<SerialPort>> open_port(const std::string& path) override {
    if (is_remote_port(path)) {
      return open_rfc2217_port(path);
    }
    return open_posix_serial_port(path, line_speed_for(path));
  }

  void wait_readable(std::span<SerialPort* const> ports,
                     std::chrono::milliseconds timeout) override {
    std::array<int, WAITED_PORTS_LIMIT> descriptors{};
    std::size_t count = 0;
    for (SerialPort* port : ports) {
      if (port->buffered_input()) {
        return;
      }
      if (count < descriptors.size()) {
        descriptors[count++] = port->readable_descriptor();
      }
    }
    wait_for_input(std::span(descriptors).first(count), timeout);
  }
};

}  // namespace

BenchHost& system_host() {
  static SystemHost host;
  return host;
}

}  // namespace tavrik::bench
