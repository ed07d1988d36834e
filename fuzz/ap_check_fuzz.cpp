// The AP check engine against a fuzzed tester (see scripted_bench.hpp for the script). Header
// numbers: outage_ms (1000-5000), cycles (1-3), unused, flags (bit 2: the wall clock reads
// before 1970; bit 3: it reads 999999999 ns past a second). The check report must hold together:
// at most the requested cycles, pass only when all ran and with reason "ap_and_mqtt_loopback",
// never fail, every reason a bench code, a well-formed chip, outages within the accepted window,
// probes answered within 3 s, the time limits kept, the port closed, "RESTORE" only after a cut.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/ap_check.hpp"
#include "report/check_report.hpp"
#include "scripted_bench.hpp"

namespace {

namespace bench = tavrik::bench;
namespace model = tavrik::model;
namespace fuzz = tavrik::fuzz;
using fuzz::require;

bool valid_chip(const std::string& chip) {
  return !chip.empty() && chip.size() <= 32 && std::all_of(chip.begin(), chip.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono_literals;
  if (size > 8192) {
    return 0;
  }
  const fuzz::Script script = fuzz::parse_script(fuzz::as_text(data, size));
  const std::uint32_t outage = script.param(0, 1000, 1000, 5000);
  const auto cycles = static_cast<std::uint16_t>(script.param(1, 1, 1, 3));

  bench::cancel_requested = false;
  tavrik::testing::FakeHost host;
  if ((script.flags & 4u) != 0) {
    host.set_wall_clock(std::nullopt);
  } else if ((script.flags & 8u) != 0) {
    host.set_wall_clock(std::chrono::seconds{1767225600} + 999999999ns);
  }
  tavrik::testing::FakePort& tester = host.add_port("/dev/tester");
  tavrik::testing::FakePort& unused = host.add_port("/dev/unused");
  fuzz::ScriptedBench bench_script(host, tester, unused, script);

  const tavrik::model::CheckReport r =
      bench::check_access_point(host, "/dev/tester", outage, cycles);
  bench::cancel_requested = false;

  if (std::getenv("TAVRIK_FUZZ_PRINT") != nullptr) {  // to look at what a corpus input does
    std::fprintf(stderr, "%s\n", tavrik::report::write_check_report_text(r).c_str());
  }
  require(r.version == 1 && r.origin == "fixture" && !r.target_tested,
          "the fixed members keep their values");
  require(r.outage_ms == outage && r.requested == cycles, "the request is recorded");
  require(r.cycles.size() <= cycles, "cycles <= requested");
  require(r.outcome != model::Outcome::Fail, "a check never fails");
  const bool passed = r.outcome == model::Outcome::Pass;
  require(passed == (r.reason == "ap_and_mqtt_loopback"), "pass exactly with ap_and_mqtt_loopback");
  require(!passed || r.cycles.size() == cycles, "pass only when every cycle ran");
  require(passed || std::find(bench::BENCH_REASON_CODES.begin(), bench::BENCH_REASON_CODES.end(),
                              r.reason) != bench::BENCH_REASON_CODES.end(),
          "an unfinished check names a bench reason");
  require(r.chip.has_value() == r.baseline_echo_ms.has_value(), "chip and baseline go together");
  require(!r.chip || valid_chip(*r.chip), "the chip is 1-32 ASCII letters and digits");
  require(r.cycles.empty() || r.chip.has_value(), "no cycle without the first probe");
  // A time limit is tested before each poll, and a poll may wait one 10 ms read time-out, so a
  // line taken just past a limit still counts.
  constexpr std::uint32_t POLL_MS = 10;
  require(!r.baseline_echo_ms || *r.baseline_echo_ms < 3000 + POLL_MS,
          "a probe is answered within 3 s");
  for (const auto& cycle : r.cycles) {
    require(cycle.observed_outage_ms >= outage && cycle.observed_outage_ms <= outage + 2000 &&
                cycle.observed_outage_ms <= std::uint64_t{cycle.host_elapsed_ms} + 1,
            "a recorded outage lies in the accepted window");
    require(cycle.host_elapsed_ms < outage + 5000 + POLL_MS,
            "a recorded outage came within the limit");
    require(cycle.echo_ms < 3000 + POLL_MS, "a probe is answered within 3 s");
  }
  require(!tester.is_open() && !unused.is_open(), "the port is closed on return");
  require(tester.oversized_reads() == 0, "reads ask for at most 256 bytes");
  const auto limit = 4s + 3s + cycles * (std::chrono::milliseconds{outage + 5000} + 3s) + 1s;
  require(host.now() - bench_script.start() <= limit, "the check ends within its time limits");

  const auto& lines = tester.written_lines();
  const bool cut = std::any_of(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.starts_with("CUT "); });
  for (std::size_t i = 0; i < lines.size(); ++i) {
    require(lines[i] != "RESTORE" || i + 1 == lines.size(), "RESTORE is the last line");
  }
  const bool restored = !lines.empty() && lines.back() == "RESTORE";
  require(!restored || (cut && !passed), "RESTORE only after a failed cycle");
  require(restored || !cut || passed || tester.write_error, "a failed cycle sends RESTORE");
  return 0;
}
