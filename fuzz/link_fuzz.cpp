// Line framing: a byte stream from a board, cut into arbitrary reads with silent stretches in
// between, goes through poll_line, and every poll is compared with a reference model of the
// framing rules (1024-byte buffer limit, LF framing, lossy UTF-8, White_Space trimming, identity
// lines and heartbeat, FAULT).
//
// Input: byte 0 seeds the cutting (chunks of 1-256 bytes, of which a read takes at most what it
// asks for, silent reads that let 10 ms to 2.5 s pass, interrupted reads, and whether the stream
// ends in a hang-up or a read error); the rest is the stream.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "bench/link.hpp"
#include "fuzz_support.hpp"

namespace {

namespace bench = tavrik::bench;
namespace fuzz = tavrik::fuzz;
using fuzz::require;
using namespace std::chrono_literals;

struct Read {
  bench::SerialPort::ReadStatus status;
  std::string bytes;                    // for Data
  std::chrono::milliseconds silence{};  // for TimedOut: how long the read waited
};

struct Clock {
  bench::Instant now = bench::Instant{} + 1000s;
};

class ScriptedPort : public bench::SerialPort {
 public:
  ScriptedPort(std::deque<Read> script, ReadStatus end, Clock& clock)
      : m_script(std::move(script)), m_end(end), m_clock(clock) {}

  ReadResult read(std::span<std::uint8_t> into, std::chrono::milliseconds) override {
    require(into.size() <= 256, "a read asks for at most 256 bytes");
    if (m_script.empty()) {
      return {m_end, 0};
    }
    Read r = std::move(m_script.front());
    m_script.pop_front();
    if (r.status == ReadStatus::TimedOut) {
      m_clock.now += r.silence;
      return {ReadStatus::TimedOut, 0};
    }
    if (r.status != ReadStatus::Data) {
      return {r.status, 0};
    }
    require(!into.empty(), "a read asks for at least one byte");
    // A chunk larger than the read stays in the port, as on a real one.
    const std::size_t n = std::min(r.bytes.size(), into.size());
    std::memcpy(into.data(), r.bytes.data(), n);
    if (n < r.bytes.size()) {
      m_script.push_front({ReadStatus::Data, r.bytes.substr(n), {}});
    }
    return {ReadStatus::Data, n};
  }
  WriteStatus write_all(std::string_view) override { return WriteStatus::Written; }

 private:
  std::deque<Read> m_script;
  ReadStatus m_end;
  Clock& m_clock;
};

class ScriptedHost : public bench::BenchHost {
 public:
  explicit ScriptedHost(Clock& clock) : m_clock(clock) {}
  bench::Instant now() override { return m_clock.now; }
  std::optional<std::chrono::nanoseconds> wall_clock() override { return std::nullopt; }
  tavrik::Result<std::unique_ptr<bench::SerialPort>> open_port(const std::string&) override {
    return tavrik::Failure{"not used"};
  }
  void wait_readable(std::span<bench::SerialPort* const>, std::chrono::milliseconds) override {}

 private:
  Clock& m_clock;
};

// The framing rules, written out plainly.
class Reference {
 public:
  Reference(std::deque<Read> script, bench::SerialPort::ReadStatus end, bench::Instant opened)
      : m_script(std::move(script)), m_end(end), m_last_heard(opened) {}

  bench::PollResult poll(bench::Instant now) {
    using Status = bench::SerialPort::ReadStatus;
    if (now - m_last_heard > 4s) {
      return bench::BenchFailure{bench::BenchReason::HeartbeatLost};
    }
    if (m_buffer.size() > 1024) {
      return bench::BenchFailure{bench::BenchReason::SerialFrameTooLong};
    }
    if (m_buffer.find('\n') == std::string::npos) {
      Read r{m_end, {}, {}};
      if (!m_script.empty()) {
        r = std::move(m_script.front());
        m_script.pop_front();
      }
      switch (r.status) {
        case Status::TimedOut:
        case Status::Interrupted:
          return bench::NoLine{};
        case Status::Error:
          return bench::BenchFailure{bench::BenchReason::SerialRead};
        case Status::Closed:
          return bench::BenchFailure{bench::BenchReason::SerialDisconnected};
        case Status::Data: {
          // A read asks for what keeps the buffer within 1024 bytes, at most 256, at least 1.
          std::size_t want = 1024 - m_buffer.size();
          want = want > 256 ? 256 : (want < 1 ? 1 : want);
          if (r.bytes.size() > want) {
            m_script.push_front({Status::Data, r.bytes.substr(want), {}});
            r.bytes.resize(want);
          }
          m_buffer += r.bytes;
          break;
        }
      }
      if (m_buffer.size() > 1024) {
        return bench::BenchFailure{bench::BenchReason::SerialFrameTooLong};
      }
    }
    const std::size_t lf = m_buffer.find('\n');
    if (lf == std::string::npos) {
      return bench::NoLine{};
    }
    const std::string text =
        fuzz::reference_trim(fuzz::reference_decode(m_buffer.substr(0, lf + 1)));
    m_buffer.erase(0, lf + 1);
    if (text.size() >= 4 && text.starts_with("TV1 ")) {
      return identity(text.substr(4), now);
    }
    if (text == "FAULT") {
      return bench::BenchFailure{bench::BenchReason::InstrumentFault};
    }
    return bench::Line{text};
  }

  const std::string& buffer() const { return m_buffer; }
  const std::string& name() const { return m_name; }
  const std::string& boot_id() const { return m_boot_id; }

 private:
  bench::PollResult identity(const std::string& rest, bench::Instant now) {
    const std::size_t space = rest.find(' ');
    if (space == std::string::npos) {
      return bench::BenchFailure{bench::BenchReason::BadIdentity};
    }
    const std::string name = rest.substr(0, space);
    const std::string boot = rest.substr(space + 1);
    bool ok = name.size() <= 48 && boot.size() == 16;
    for (char c : name) {
      ok = ok &&
           ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    }
    for (char c : boot) {
      ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    if (!ok) {
      return bench::BenchFailure{bench::BenchReason::BadIdentity};
    }
    if (m_boot_id.empty() || (name == m_name && boot == m_boot_id)) {
      m_name = name;
      m_boot_id = boot;
      m_last_heard = now;
      return bench::NoLine{};
    }
    return bench::BenchFailure{m_name == "tester" ? bench::BenchReason::TesterReboot
                                                  : bench::BenchReason::TargetReboot};
  }

  std::deque<Read> m_script;
  bench::SerialPort::ReadStatus m_end;
  bench::Instant m_last_heard;
  std::string m_buffer;
  std::string m_name;
  std::string m_boot_id;
};

std::uint32_t next(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Status = bench::SerialPort::ReadStatus;
  if (size == 0) {
    return 0;
  }
  std::uint32_t state = data[0];
  const std::string_view stream = fuzz::as_text(data + 1, size - 1);
  std::deque<Read> script;
  const bool small_reads = (data[0] & 1) != 0;
  for (std::size_t at = 0; at < stream.size();) {
    const std::uint32_t pick = next(state);
    if (pick % 8 == 0) {
      script.push_back({Status::TimedOut, {}, std::chrono::milliseconds{10 * (1 + pick % 250)}});
      continue;
    }
    if (pick % 97 == 1) {
      script.push_back({Status::Interrupted, {}, {}});
      continue;
    }
    const std::size_t n = 1 + (small_reads ? next(state) % 16 : next(state) % 256);
    script.push_back({Status::Data, std::string(stream.substr(at, n)), {}});
    at += n;
  }
  const Status end = (data[0] & 2) != 0 ? Status::Error : Status::Closed;

  Clock clock;
  ScriptedHost host(clock);
  bench::BoardLink link;
  link.port = std::make_unique<ScriptedPort>(script, end, clock);
  link.host = &host;
  link.last_heard = clock.now;
  Reference reference(script, end, clock.now);

  bench::cancel_requested = false;
  for (std::size_t step = 0; step < 4 * script.size() + 8; ++step) {
    const bench::Instant now = clock.now;
    const bench::PollResult expected = reference.poll(now);
    const bench::PollResult got = bench::poll_line(link);
    require(got == expected, "poll_line gives the reference's result");
    require(link.rx_buffer == reference.buffer(), "the buffer holds the reference's bytes");
    require(link.name == reference.name() && link.boot_id == reference.boot_id(),
            "the identity is the reference's");
    if (const auto* line = bench::line_of(got)) {
      require(line->text.size() <= std::size_t{1024} * 3, "a line is bounded by the frame limit");
    }
    if (!got) {
      const auto r = got.error();
      if (r == bench::BenchReason::HeartbeatLost || r == bench::BenchReason::SerialFrameTooLong ||
          r == bench::BenchReason::SerialRead || r == bench::BenchReason::SerialDisconnected) {
        // Lasting failures: a second poll must fail the same way.
        if (r != bench::BenchReason::SerialRead && r != bench::BenchReason::SerialDisconnected) {
          require(bench::poll_line(link) == got, "a lasting failure lasts");
        }
        break;
      }
    }
  }
  return 0;
}
