#include "bench/ap_check.hpp"

#include <chrono>
#include <optional>
#include <string_view>

#include "bench/cancel.hpp"
#include "bench/progress.hpp"
#include "bench/protocol.hpp"

namespace tavrik::bench {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t MAX_CHIP_LENGTH = 32;
constexpr std::string_view TESTER_NAME = "tester";

// Whole milliseconds from `start` to `now`, wrapped to 32 bits; zero if the clock went back.
std::uint32_t whole_ms(Instant start, Instant now) {
  if (now <= start) {
    return 0;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

bool valid_chip(std::string_view chip) {
  if (chip.empty() || chip.size() > MAX_CHIP_LENGTH) {
    return false;
  }
  for (char c : chip) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) {
      return false;
    }
  }
  return true;
}

std::uint32_t probe_base(BenchHost& host) {
  const std::optional<std::chrono::nanoseconds> wall = host.wall_clock();
  if (!wall || wall->count() < 0) {
    return 1;
  }
  return static_cast<std::uint32_t>(wall->count() % 1'000'000'000) + 1;
}

struct Taken {
  std::string text;
  Instant at;  // when the line was taken, before any parsing
};

// The next line from the board; the limit since `start` is tested before every poll.
BenchResult<Taken> next_line(BoardLink& link, Instant start, std::chrono::nanoseconds limit,
                             BenchReason at_limit) {
  for (;;) {
    if (link.host->now() - start >= limit) {
      return BenchFailure{unless_away({&link}, at_limit)};
    }
    TAVRIK_TRY(auto polled, poll_line(link));
    if (auto* line = std::get_if<Line>(&polled)) {
      return Taken{std::move(line->text), link.taken};
    }
  }
}

struct Outage {
  std::uint32_t observed_ms = 0;
  std::uint32_t host_elapsed_ms = 0;
};

// The AP outage of one cycle: "CUT" sent, then "DOWN" and "UP" awaited. Gives the cycle's
// observed and host-measured outage, or the reason the cycle failed.
BenchResult<Outage> cut_and_wait(BoardLink& link, std::uint32_t outage_ms) {
  const Instant start = link.host->now();
  TAVRIK_TRY(std::ignore, send_line(link, cut_command(outage_ms)));
  const auto limit = std::chrono::milliseconds{static_cast<std::int64_t>(outage_ms) + 5000};
  bool down = false;
  for (;;) {
    TAVRIK_TRY(const Taken line, next_line(link, start, limit, BenchReason::TesterTimeout));
    const std::vector<std::string_view> fields = split_fields(line.text);
    if (fields.empty()) {
      continue;
    }
    if (fields[0] == "DOWN") {
      if (fields.size() != 1 || down) {
        return BenchFailure{BenchReason::InvalidTransition};
      }
      down = true;
      continue;
    }
    if (fields[0] == "UP") {
      if (fields.size() != 3 || !down) {
        return BenchFailure{BenchReason::InvalidTransition};
      }
      TAVRIK_TRY(const std::uint32_t marker, parse_decimal_field(fields[2]));
      if (marker < OUTAGE_MARKER_MIN) {
        return BenchFailure{BenchReason::InvalidTransition};
      }
      TAVRIK_TRY(const std::uint64_t observed_ms, parse_decimal_field(fields[1]));
      // The host's share of the outage ends the moment "UP" was taken.
      const std::uint32_t elapsed_ms = whole_ms(start, line.at);
      if (observed_ms < outage_ms || observed_ms > std::uint64_t{outage_ms} + 2000 ||
          observed_ms > std::uint64_t{elapsed_ms} + 1) {
        return BenchFailure{BenchReason::OutageTiming};
      }
      return Outage{static_cast<std::uint32_t>(observed_ms), elapsed_ms};
    }
    if (fields.size() == 2 && fields[0] == "CLOCK" && down) {
      return BenchFailure{BenchReason::ClockWhileOffline};
    }
  }
}

// One cycle after the first probe, appended to the report when it completed.
BenchStatus run_cycle(BoardLink& link, model::CheckReport& report, std::uint32_t probe_id,
                      std::uint16_t cycle) {
  tell_phase(link, model::Phase::Cut, cycle, link.host->now());
  TAVRIK_TRY(const Outage o, cut_and_wait(link, report.outage_ms));
  tell_phase(link, model::Phase::Probing, cycle, link.host->now());
  TAVRIK_TRY(const ProbeEcho echo, probe_broker(link, probe_id));
  if (echo.chip != report.chip) {
    return BenchFailure{BenchReason::TesterChanged};
  }
  report.cycles.push_back({o.observed_ms, o.host_elapsed_ms, echo.echo_ms});
  if (link.observer != nullptr) {
    link.observer->cycle_done(cycle, report.cycles.back());
  }
  return Ok{};
}

void fail(model::CheckReport& report, BenchReason reason) {
  report.reason = std::string(reason_code(reason));
}

}  // namespace

BenchResult<ProbeEcho> probe_broker(BoardLink& link, std::uint32_t probe_id) {
  const Instant start = link.host->now();
  TAVRIK_TRY(std::ignore, send_line(link, probe_command(probe_id)));
  const std::string prefix = echo_prefix(probe_id);
  for (;;) {
    TAVRIK_TRY(const Taken line, next_line(link, start, 3s, BenchReason::MqttProbeTimeout));
    const std::string_view text = line.text;
    if (text == "BUSY") {
      return BenchFailure{BenchReason::TesterBusy};
    }
    if (text == "PROBE_RX_FAILED") {
      return BenchFailure{BenchReason::MqttReceiptFailed};
    }
    if (text == "PROBE_ACK_FAILED") {
      return BenchFailure{BenchReason::MqttAckFailed};
    }
    if (text == "PROBE_CONNECT_FAILED") {
      return BenchFailure{BenchReason::MqttConnectFailed};
    }
    if (text.starts_with(prefix)) {
      const std::string_view chip = text.substr(prefix.size());
      if (!valid_chip(chip)) {
        return BenchFailure{BenchReason::InvalidChip};
      }
      return ProbeEcho{std::string(chip), whole_ms(start, line.at)};
    }
  }
}

model::CheckReport check_access_point(BenchHost& host, const std::string& tester_path,
                                      std::uint32_t outage_ms, std::uint16_t cycles,
                                      ProgressObserver* observer, const PortOptions& ports) {
  if (observer != nullptr) {
    observer->started(host.now());
  }
  model::CheckReport report = model::new_check_report(outage_ms, cycles);
  if (auto handler = install_cancel_handler(); !handler) {
    fail(report, handler.error());
    return report;
  }
  auto opened = open_board(host, tester_path, ports);
  if (!opened) {
    tell_unopened(observer, model::Board::Tester);
    fail(report, opened.error());
    return report;
  }
  BoardLink link = std::move(opened).value();
  watch_link(link, observer, model::Board::Tester);
  const LeftOverWatch left_over{&link};
  tell_phase(link, model::Phase::Identifying, 0, link.host->now());

  // A silent board ends this loop through the heartbeat, 4 s after its port was opened.
  while (!link.identified()) {
    if (PollResult polled = poll_line(link); !polled) {
      fail(report, polled.error());
      return report;
    }
  }
  if (link.name != TESTER_NAME) {
    fail(report, BenchReason::WrongBoardRoles);
    return report;
  }

  const std::uint32_t base = probe_base(host);
  tell_phase(link, model::Phase::Probing, 0, link.host->now());
  const auto first = probe_broker(link, base);
  if (!first) {
    fail(report, first.error());  // nothing has been cut, so nothing to restore
    return report;
  }
  report.chip = first->chip;
  report.baseline_echo_ms = first->echo_ms;

  for (std::uint32_t m = 1; m <= cycles; ++m) {
    if (auto cycle = run_cycle(link, report, base + m, static_cast<std::uint16_t>(m)); !cycle) {
      // The AP may still be down; a failure to say so changes nothing about the verdict.
      (void)send_line(link, RESTORE_COMMAND);
      fail(report, cycle.error());
      return report;
    }
  }
  report.outcome = model::Outcome::Pass;
  report.reason = "ap_and_mqtt_loopback";
  return report;
}

}  // namespace tavrik::bench
