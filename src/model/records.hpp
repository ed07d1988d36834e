#pragma once
// The records every subsystem shares. Plain values: nothing here refers to a port, a clock or a
// file, so they can be built, compared and serialised anywhere.
//
// Units: every time or duration is an unsigned 32-bit count of milliseconds; trial numbers and
// counters are unsigned 16-bit; texts are UTF-8. An absent optional is not zero.
//
//   Outcome    Pass=0 "pass" | Fail=1 "fail" | Inconclusive=2 "inconclusive"
//   EventKind  Associated "associated" | Stale "stale" | Fresh "fresh" | Reboot "reboot"
//   Report     version cli origin target previous_target case outcome
//              passed failed invalid unrun trials
//   Trial      trial outcome reason observed_outage_ms ack_ms first_fresh_sample_ms events
//   Case       version experiment outage_ms deadline_ms trials receiver freshness

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::model {

enum class Outcome : std::uint8_t { Pass = 0, Fail = 1, Inconclusive = 2 };

enum class EventKind : std::uint8_t { Associated = 0, Stale = 1, Fresh = 2, Reboot = 3 };

inline constexpr std::array<std::string_view, 3> OUTCOME_TEXTS = {"pass", "fail", "inconclusive"};
inline constexpr std::array<std::string_view, 3> OUTCOME_NAMES = {"Pass", "Fail", "Inconclusive"};
inline constexpr std::array<std::string_view, 4> EVENT_KIND_TEXTS = {"associated", "stale", "fresh",
                                                                     "reboot"};
inline constexpr std::array<std::string_view, 4> EVENT_KIND_LABELS = {
    "Wi-Fi connected", "Ignored queued or duplicate reading", "Fresh reading", "Target restarted"};

// Lowercase spelling used in files and JSON.
constexpr std::string_view outcome_text(Outcome o) {
  return OUTCOME_TEXTS[static_cast<std::size_t>(o)];
}
// Capitalised name used in console lines.
constexpr std::string_view outcome_name(Outcome o) {
  return OUTCOME_NAMES[static_cast<std::size_t>(o)];
}
constexpr std::string_view event_kind_text(EventKind k) {
  return EVENT_KIND_TEXTS[static_cast<std::size_t>(k)];
}
// Description in the report summary.
constexpr std::string_view event_kind_label(EventKind k) {
  return EVENT_KIND_LABELS[static_cast<std::size_t>(k)];
}

// Spellings back to values; nullopt for anything not spelled exactly.
std::optional<Outcome> outcome_from_text(std::string_view text);
std::optional<EventKind> event_kind_from_text(std::string_view text);

struct Event {
  std::uint32_t at_ms = 0;  // after the access point came back
  EventKind kind = EventKind::Associated;

  friend bool operator==(const Event&, const Event&) = default;
};

// At most this many events per trial; both producers keep the limit and compare enforces it.
inline constexpr std::size_t MAX_TRIAL_EVENTS = 256;

struct Trial {
  std::uint16_t trial = 0;
  Outcome outcome = Outcome::Inconclusive;
  std::string reason;
  std::optional<std::uint32_t> observed_outage_ms;
  std::optional<std::uint32_t> ack_ms;
  std::optional<std::uint32_t> first_fresh_sample_ms;
  std::vector<Event> events;

  friend bool operator==(const Trial&, const Trial&) = default;
};

struct Case {
  std::uint8_t version = 0;
  std::string experiment;
  std::uint32_t outage_ms = 0;
  std::uint32_t deadline_ms = 0;
  std::uint16_t trials = 0;
  std::string receiver;
  std::string freshness;

  friend bool operator==(const Case&, const Case&) = default;
};

inline constexpr std::string_view ORIGIN_SIMULATION = "simulation";
inline constexpr std::string_view ORIGIN_HARDWARE = "hardware";

struct Report {
  std::uint8_t version = 1;
  std::string cli;
  std::string origin;
  std::string target;
  std::optional<std::string> previous_target;
  Case case_;  // `case` in files
  Outcome outcome = Outcome::Inconclusive;
  std::uint16_t passed = 0;
  std::uint16_t failed = 0;
  std::uint16_t invalid = 0;
  std::uint16_t unrun = 0;
  std::vector<Trial> trials;

  friend bool operator==(const Report&, const Report&) = default;
};

// Reason codes a trial can carry besides the bench's own (see bench/protocol.hpp).
inline constexpr std::string_view REASON_INCOMPLETE = "incomplete";
inline constexpr std::string_view REASON_FRESH_SAMPLE = "fresh_sample";
inline constexpr std::string_view REASON_FRESH_SAMPLE_TIMEOUT = "fresh_sample_timeout";
inline constexpr std::string_view REASON_TARGET_REBOOT = "target_reboot";
inline constexpr std::string_view REASON_MARKER_NOT_CONFIRMED = "marker_not_confirmed";
inline constexpr std::string_view REASON_OUTAGE_TIMING = "outage_timing";

// A not-yet-evaluated trial: reason "incomplete", outcome Inconclusive, nothing measured.
Trial new_trial(std::uint16_t number);

// An empty report for the case: version 1, this tool's cli version, unrun = case.trials,
// outcome Inconclusive.
Report new_report(const Case& c, std::string_view origin, std::string_view target,
                  std::optional<std::string> previous_target);

// Inconclusive while anything is invalid or unrun, else Fail if anything failed, else Pass.
Outcome report_outcome(std::uint16_t failed, std::uint16_t invalid, std::uint16_t unrun);

// Moves a finished trial into the report, updating the counters and the report verdict.
void record_trial(Report& report, Trial trial);

}  // namespace tavrik::model
