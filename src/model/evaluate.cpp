#include "model/evaluate.hpp"

#include <algorithm>

namespace tavrik::model {

std::optional<std::uint32_t> first_fresh_reading(const Trial& trial) {
  for (const Event& e : trial.events) {
    if (e.kind == EventKind::Fresh) {
      return e.at_ms;
    }
  }
  return std::nullopt;
}

void evaluate_trial(Trial& trial, const Case& c) {
  trial.first_fresh_sample_ms = first_fresh_reading(trial);

  auto verdict = [&trial](Outcome o, std::string_view reason) {
    trial.outcome = o;
    trial.reason = std::string(reason);
  };

  // A valid case has outage_ms <= 120000, so the upper bound cannot overflow; the 64-bit sum
  // keeps a hostile saved case from wrapping it anyway.
  const std::uint64_t upper = std::uint64_t{c.outage_ms} + OUTAGE_TOLERANCE_MS;
  if (!trial.observed_outage_ms || *trial.observed_outage_ms < c.outage_ms ||
      *trial.observed_outage_ms > upper) {
    verdict(Outcome::Inconclusive, REASON_OUTAGE_TIMING);
    return;
  }
  if (std::any_of(trial.events.begin(), trial.events.end(),
                  [](const Event& e) { return e.kind == EventKind::Reboot; })) {
    verdict(Outcome::Fail, REASON_TARGET_REBOOT);
    return;
  }
  if (!trial.ack_ms || *trial.ack_ms > MARKER_CONFIRMATION_LIMIT_MS) {
    verdict(Outcome::Inconclusive, REASON_MARKER_NOT_CONFIRMED);
    return;
  }
  if (trial.first_fresh_sample_ms && *trial.first_fresh_sample_ms <= c.deadline_ms) {
    verdict(Outcome::Pass, REASON_FRESH_SAMPLE);
  } else {
    verdict(Outcome::Fail, REASON_FRESH_SAMPLE_TIMEOUT);
  }
}

}  // namespace tavrik::model
