#include "bench/recovery.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bench/cancel.hpp"
#include "bench/progress.hpp"
#include "bench/protocol.hpp"
#include "model/evaluate.hpp"

namespace tavrik::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto IDENTIFICATION_LIMIT = 4s;
// Both boards are waited on together first, so each poll only takes what has arrived.
constexpr std::chrono::milliseconds NO_WAIT{0};
constexpr auto BASELINE_LIMIT = 25s;
constexpr std::uint32_t TESTER_SLACK_MS = 5000;
constexpr std::string_view TESTER_NAME = "tester";
constexpr std::string_view TARGET_PREFIX = "target-";
constexpr std::string_view UNKNOWN_TARGET = "unknown";

// A step finished, or the bench failure that cut it short.
using Step = BenchStatus;

bool roles_match(const BoardLink& tester, const BoardLink& target) {
  return tester.name == TESTER_NAME && target.name.size() > TARGET_PREFIX.size() &&
         target.name.starts_with(TARGET_PREFIX);
}

// Whole milliseconds from `from` to `to`; zero if the clock went backwards.
std::uint32_t elapsed_ms(Instant from, Instant to) {
  if (to <= from) {
    return 0;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  return static_cast<std::uint32_t>(ms);
}

class TrialRun {
 public:
  TrialRun(BenchHost& host, const model::Case& c, BoardLink& tester, BoardLink& target,
           model::Trial& trial)
      : m_host(host), m_case(c), m_tester(tester), m_target(target), m_trial(trial) {}

  // Baseline, cut and recovery; Ok when the trial completed and was evaluated.
  Step run() {
    TAVRIK_TRY(std::ignore, baseline());
    return recovery();
  }

 private:
  Step baseline() {
    const std::uint32_t n = m_trial.trial;
    tell_phase(m_tester, model::Phase::Baseline, m_trial.trial, m_host.now());
    TAVRIK_TRY(std::ignore, send_line(m_target, mark_command(n)));
    const Instant deadline = m_host.now() + BASELINE_LIMIT;
    const std::string ack = ack_line(n);
    bool acked = false;
    std::optional<std::uint32_t> previous_seq;
    for (;;) {
      if (m_host.now() >= deadline) {
        return BenchFailure{unless_away({&m_target, &m_tester}, BenchReason::BaselineTimeout)};
      }
      wait_for_both();
      PollResult from_target = poll_line(m_target, NO_WAIT);
      if (!from_target) {
        return BenchFailure{from_target.error()};
      }
      if (auto* line = std::get_if<Line>(&*from_target); line != nullptr && line->text == ack) {
        acked = true;
      }
      PollResult from_tester = poll_line(m_tester, NO_WAIT);
      if (!from_tester) {
        return BenchFailure{from_tester.error()};
      }
      auto* line = std::get_if<Line>(&*from_tester);
      if (line == nullptr) {
        continue;
      }
      const std::vector<std::string_view> fields = split_fields(line->text);
      if (fields.size() != 5 || fields[0] != "RX" || fields[2] != m_target.boot_id) {
        continue;
      }
      TAVRIK_TRY(const std::uint32_t marker, parse_decimal_field(fields[4]));
      if (marker != n || !acked) {
        continue;
      }
      TAVRIK_TRY(const std::uint32_t seq, parse_decimal_field(fields[3]));
      if (previous_seq && seq > *previous_seq) {
        m_last_seq = seq;
        return Ok{};
      }
      previous_seq = seq;
    }
  }

  Step recovery() {
    tell_phase(m_tester, model::Phase::Cut, m_trial.trial, m_host.now());
    TAVRIK_TRY(std::ignore, send_line(m_tester, cut_command(m_case.outage_ms)));
    const std::uint32_t limit_ms = m_case.outage_ms + m_case.deadline_ms + TESTER_SLACK_MS;
    const Instant deadline = m_host.now() + std::chrono::milliseconds{limit_ms};
    m_down = false;
    m_marked = false;
    for (;;) {
      if (m_host.now() >= deadline) {
        return BenchFailure{unless_away({&m_target, &m_tester}, BenchReason::TesterTimeout)};
      }
      wait_for_both();
      PollResult from_target = poll_line(m_target, NO_WAIT);
      // The confirmation is timed from the instant its line was taken, before anything else.
      const Instant target_taken = m_target.taken;
      if (!from_target) {
        return BenchFailure{from_target.error()};
      }
      if (auto* line = std::get_if<Line>(&*from_target)) {
        if (m_marked && !m_trial.ack_ms && line->text == m_outage_ack) {
          m_trial.ack_ms = elapsed_ms(m_reference, target_taken);
        }
      }
      PollResult from_tester = poll_line(m_tester, NO_WAIT);
      const Instant tester_taken = m_tester.taken;
      if (!from_tester) {
        return BenchFailure{from_tester.error()};
      }
      if (auto* line = std::get_if<Line>(&*from_tester)) {
        bool complete = false;
        TAVRIK_TRY(std::ignore, tester_line(line->text, tester_taken, complete));
        if (complete) {
          // A target that is away cannot be judged: its restart may be announced yet. Its
          // absence ends the trial as its link's failure.
          if (m_target.away()) {
            return BenchFailure{unless_away({&m_target}, BenchReason::SerialDisconnected)};
          }
          model::evaluate_trial(m_trial, m_case);
          return Ok{};
        }
      }
    }
  }

  // Sleeps until either board has something, so neither waits out the other's silence.
  void wait_for_both() {
    BoardLink* const links[] = {&m_target, &m_tester};
    wait_for_lines(links);
  }

  // One tester line of the recovery phase; `complete` is set when CLOCK passed the deadline.
  Step tester_line(std::string_view text, Instant taken, bool& complete) {
    const std::vector<std::string_view> fields = split_fields(text);
    if (fields.size() == 1 && fields[0] == "DOWN") {
      if (!m_marked) {
        m_down = true;
      }
      return Ok{};
    }
    if (fields.size() == 3 && fields[0] == "UP" && m_down && !m_marked) {
      TAVRIK_TRY(const std::uint32_t marker, parse_decimal_field(fields[2]));
      if (marker < OUTAGE_MARKER_MIN) {
        return BenchFailure{BenchReason::BadMarker};
      }
      TAVRIK_TRY(const std::uint32_t observed, parse_decimal_field(fields[1]));
      m_trial.observed_outage_ms = observed;
      m_reference = taken;
      tell_phase(m_tester, model::Phase::Recovery, m_trial.trial, taken);
      m_outage_ack = ack_line(marker);
      TAVRIK_TRY(std::ignore, send_line(m_target, mark_command(marker)));
      m_outage_marker = marker;
      m_marked = true;
      return Ok{};
    }
    if (!m_marked) {
      return Ok{};
    }
    if (fields.size() == 2 && fields[0] == "AP") {
      TAVRIK_TRY(const std::uint32_t at, parse_decimal_field(fields[1]));
      return record(at, model::EventKind::Associated);
    }
    if (fields.size() == 2 && fields[0] == "CLOCK") {
      TAVRIK_TRY(const std::uint32_t at, parse_decimal_field(fields[1]));
      complete = at > m_case.deadline_ms;
      return Ok{};
    }
    if (fields.size() == 5 && fields[0] == "RX") {
      TAVRIK_TRY(const std::uint32_t seq, parse_decimal_field(fields[3]));
      model::EventKind kind = model::EventKind::Reboot;
      if (fields[2] == m_target.boot_id) {
        TAVRIK_TRY(const std::uint32_t marker, parse_decimal_field(fields[4]));
        const bool fresh = marker == m_outage_marker && seq > m_last_seq;
        kind = fresh ? model::EventKind::Fresh : model::EventKind::Stale;
      }
      m_last_seq = std::max(m_last_seq, seq);
      TAVRIK_TRY(const std::uint32_t at, parse_decimal_field(fields[1]));
      return record(at, kind);
    }
    return Ok{};
  }

  Step record(std::uint32_t at_ms, model::EventKind kind) {
    if (at_ms > m_case.deadline_ms) {
      return Ok{};
    }
    // The tester's clock only runs forward; a time below the last one recorded is evidence the
    // bench cannot vouch for, and a report holding it would be refused when read back.
    if (!m_trial.events.empty() && at_ms < m_trial.events.back().at_ms) {
      return BenchFailure{BenchReason::InvalidEvent};
    }
    if (m_trial.events.size() >= model::MAX_TRIAL_EVENTS) {
      return BenchFailure{BenchReason::EventLimit};
    }
    m_trial.events.push_back(model::Event{at_ms, kind});
    if (m_tester.observer != nullptr) {
      m_tester.observer->event(kind);
    }
    return Ok{};
  }

  BenchHost& m_host;
  const model::Case& m_case;
  BoardLink& m_tester;
  BoardLink& m_target;
  model::Trial& m_trial;
  std::uint32_t m_last_seq = 0;
  bool m_down = false;
  bool m_marked = false;
  std::uint32_t m_outage_marker = 0;
  std::string m_outage_ack;
  Instant m_reference{};
};

// Waits for both identity lines; Ok once both boards are identified.
Step identify(BenchHost& host, BoardLink& tester, BoardLink& target) {
  const Instant deadline = host.now() + IDENTIFICATION_LIMIT;
  for (;;) {
    if (tester.identified() && target.identified()) {
      return Ok{};
    }
    if (host.now() >= deadline) {
      return BenchFailure{BenchReason::MissingTavrikFirmware};
    }
    BoardLink* const links[] = {&tester, &target};
    wait_for_lines(links);
    for (BoardLink* link : links) {
      PollResult result = poll_line(*link, NO_WAIT);
      if (!result) {
        return BenchFailure{result.error()};
      }
    }
  }
}

}  // namespace

model::Report run_recovery(BenchHost& host, const model::Case& c,
                           std::optional<std::string> previous_target,
                           const std::string& tester_path, const std::string& target_path,
                           ProgressObserver* observer, const PortOptions& ports) {
  if (observer != nullptr) {
    observer->started(host.now());
  }
  model::Report report =
      model::new_report(c, model::ORIGIN_HARDWARE, UNKNOWN_TARGET, std::move(previous_target));
  auto record = [&report, observer](model::Trial trial) {
    if (observer != nullptr) {
      observer->recorded(trial);
    }
    model::record_trial(report, std::move(trial));
  };
  // A setup failure is trial 1; nothing has been asked of the boards, so nothing is sent.
  auto setup_failure = [&record](BenchReason reason) {
    model::Trial trial = model::new_trial(1);
    trial.reason = std::string(reason_code(reason));
    record(std::move(trial));
  };

  if (Step handler = install_cancel_handler(); !handler) {
    setup_failure(handler.error());
    return report;
  }
  auto opened_tester = open_board(host, tester_path, ports);
  if (!opened_tester) {
    tell_unopened(observer, model::Board::Tester);
    setup_failure(opened_tester.error());
    return report;
  }
  BoardLink& tester = *opened_tester;
  auto opened_target = open_board(host, target_path, ports);
  if (!opened_target) {
    tell_unopened(observer, model::Board::Target);
    setup_failure(opened_target.error());
    return report;
  }
  BoardLink& target = *opened_target;
  // The tester's lines waited in its port while the target's was busy; its heartbeat counts from
  // the end of that wait, as if it had been opened then.
  if (target.waited) {
    tester.last_heard = std::max(tester.last_heard, target.opened);
  }
  // Only now, with every port notice printed, may a watcher start drawing.
  watch_link(tester, observer, model::Board::Tester);
  watch_link(target, observer, model::Board::Target);
  const LeftOverWatch left_over{&tester, &target};
  tell_phase(tester, model::Phase::Identifying, 0, host.now());

  if (Step identified = identify(host, tester, target); !identified) {
    setup_failure(identified.error());
    return report;
  }
  if (!roles_match(tester, target)) {
    setup_failure(BenchReason::WrongBoardRoles);
    return report;
  }
  if (Step joined = send_line(target, join_command(tester.boot_id)); !joined) {
    setup_failure(joined.error());
    return report;
  }
  report.target = target.name;

  for (std::uint32_t n = 1; n <= c.trials; ++n) {
    model::Trial trial = model::new_trial(static_cast<std::uint16_t>(n));
    if (Step done = TrialRun(host, c, tester, target, trial).run(); !done) {
      trial.reason = std::string(reason_code(done.error()));
      if (done.error() == BenchReason::TargetReboot) {
        trial.outcome = model::Outcome::Fail;
      }
      // The access point may still be cut; a tester that cannot hear this is already lost.
      (void)send_line(tester, RESTORE_COMMAND);
      record(std::move(trial));
      break;
    }
    const bool inconclusive = trial.outcome == model::Outcome::Inconclusive;
    record(std::move(trial));
    if (inconclusive) {
      break;
    }
  }
  return report;
}

}  // namespace tavrik::bench
