#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

#include "bench/link.hpp"

namespace tavrik::bench {
namespace {

// The platform clock the bench must follow: on macOS the uptime clock, which stands still while
// the host sleeps (steady_clock there keeps counting through sleep), elsewhere CLOCK_MONOTONIC.
std::chrono::nanoseconds platform_monotonic() {
#if defined(__APPLE__)
  return std::chrono::nanoseconds{
      static_cast<std::chrono::nanoseconds::rep>(clock_gettime_nsec_np(CLOCK_UPTIME_RAW))};
#else
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
#endif
}

TEST(SystemHost, BenchInstantsComeFromThePlatformsMonotonicClock) {
  for (int i = 0; i < 100; ++i) {
    const std::chrono::nanoseconds before = platform_monotonic();
    const Instant now = system_host().now();
    const std::chrono::nanoseconds after = platform_monotonic();
    ASSERT_LE(before, now.time_since_epoch());
    ASSERT_LE(now.time_since_epoch(), after);
  }
}

}  // namespace
}  // namespace tavrik::bench
