#pragma once
// A fake machine for the bench: a manual monotonic clock and scripted serial ports. A read with
// nothing due moves the clock on by the wait it was given (the 10 ms read time-out, or none), and
// a multi-port wait moves it to the first moment one of its ports has bytes due (at most its
// time-out), so an engine sees time pass exactly as on real ports, without sleeping.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/link.hpp"

namespace tavrik::testing {

using namespace std::chrono_literals;

class FakeHost;

class FakePort : public bench::SerialPort {
 public:
  explicit FakePort(FakeHost& host) : m_host(host) {}

  ReadResult read(std::span<std::uint8_t> into, std::chrono::milliseconds wait) override;
  WriteStatus write_all(std::string_view bytes) override;
  // When the next read would have something to give (now for a port that hung up or fails),
  // looking no further than `limit`; nullopt if nothing is due by then.
  std::optional<bench::Instant> due_by(bench::Instant limit);

  // Bytes that become readable at `at` (now, if omitted).
  void feed(std::string bytes);
  void feed_at(bench::Instant at, std::string bytes);
  void feed_after(std::chrono::nanoseconds delay, std::string bytes);
  // A line (LF added) repeated every `period`, first at now + `first`; until stop_repeating.
  void repeat(std::string line, std::chrono::nanoseconds period,
              std::chrono::nanoseconds first = 0ns);
  void stop_repeating() { m_repeat.reset(); }

  // Called with every complete line the host writes (without its LF).
  std::function<void(const std::string& line)> on_line;
  // Called at the start of every read request, before anything is due (e.g. to press Ctrl-C at a
  // chosen moment).
  std::function<void()> on_read;

  // From now on: reads give Closed / Error; writes fail.
  bool hang_up = false;
  bool read_error = false;
  bool write_error = false;

  const std::vector<std::string>& written_lines() const { return m_written; }
  bool is_open() const { return m_open; }
  void set_open(bool open) { m_open = open; }
  std::size_t read_calls() const { return m_read_calls; }
  // How many read requests asked for more than 256 bytes (should stay 0).
  std::size_t oversized_reads() const { return m_oversized; }

 private:
  struct Repeat {
    std::string line;
    std::chrono::nanoseconds period;
    bench::Instant next;
  };
  void materialise_repeats(bench::Instant upto);

  FakeHost& m_host;
  std::multimap<bench::Instant, std::string> m_pending;
  std::optional<Repeat> m_repeat;
  std::string m_partial_write;
  std::vector<std::string> m_written;
  std::size_t m_read_calls = 0;
  std::size_t m_oversized = 0;
  bool m_open = false;
};

class FakeHost : public bench::BenchHost {
 public:
  bench::Instant now() override { return m_now; }
  std::optional<std::chrono::nanoseconds> wall_clock() override { return m_wall; }
  Result<std::unique_ptr<bench::SerialPort>> open_port(const std::string& path) override;
  void wait_readable(std::span<bench::SerialPort* const> ports,
                     std::chrono::milliseconds timeout) override;
  std::size_t waits() const { return m_waits; }
  // Called at the start of every wait_readable (e.g. to press Ctrl-C at a chosen moment).
  std::function<void()> on_wait;

  void advance(std::chrono::nanoseconds d) { m_now += d; }
  void set_now(bench::Instant t) { m_now = t; }
  void set_wall_clock(std::optional<std::chrono::nanoseconds> w) { m_wall = w; }

  // Registers a port that open_port hands out for `path`. The host keeps the port, so a test can
  // inspect it after the engine has dropped its handle (which marks the port closed).
  FakePort& add_port(const std::string& path);
  // open_port(path) fails with this description (until the instant `until`, if given).
  void fail_open(const std::string& path, std::string description,
                 std::optional<bench::Instant> until = std::nullopt);
  std::vector<std::string> opened;  // paths in the order they were opened

 private:
  bench::Instant m_now = bench::Instant{} + 1000s;
  std::optional<std::chrono::nanoseconds> m_wall = std::chrono::seconds{1767225600} + 123456789ns;
  std::map<std::string, std::unique_ptr<FakePort>> m_ports;
  struct OpenFailure {
    std::string description;
    std::optional<bench::Instant> until;
  };
  std::map<std::string, OpenFailure> m_failures;
  std::size_t m_waits = 0;
};

// A locator whose answers the test sets: where a text leads, and when and where a board that
// went away comes back.
class FakeLocator : public bench::PortLocator {
 public:
  explicit FakeLocator(FakeHost& host) : m_host(host) {}

  Result<Located> locate(const std::string& text) override;
  std::unique_ptr<bench::BoardFinder> finder(const std::string& text,
                                             const std::string& device) override;
  std::string holders(const std::string&) override { return holders_text; }

  // Texts that lead elsewhere, or fail; every other text leads to itself.
  std::map<std::string, Result<Located>> located;
  // Texts whose board is looked for after it went away: it is found at `path` from `at` on
  // (never, without `at`); a finder reads the entry as it is when it looks.
  struct Return {
    std::optional<bench::Instant> at;
    std::string path;
  };
  std::map<std::string, Return> returns;
  std::string holders_text;
  std::size_t looks = 0;  // how often a finder looked

 private:
  FakeHost& m_host;
};

}  // namespace tavrik::testing
