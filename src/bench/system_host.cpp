#include <chrono>

#include "bench/link.hpp"
#include "bench/serial_port_posix.hpp"

namespace tavrik::bench {

namespace {

class SystemHost final : public BenchHost {
 public:
  // steady_clock is CLOCK_MONOTONIC on Linux and the uptime clock on macOS, which stands still
  // while the host sleeps.
  Instant now() override { return std::chrono::steady_clock::now(); }

  std::optional<std::chrono::nanoseconds> wall_clock() override {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    if (since_epoch.count() < 0) {
      return std::nullopt;
    }
    return since_epoch;
  }

  Result<std::unique_ptr<SerialPort>> open_port(const std::string& path) override {
    return open_posix_serial_port(path, line_speed_for(path));
  }
};

}  // namespace

BenchHost& system_host() {
  static SystemHost host;
  return host;
}

}  // namespace tavrik::bench
