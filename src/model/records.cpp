#include "model/records.hpp"

#include "model/version.hpp"

namespace tavrik::model {

std::optional<Outcome> outcome_from_text(std::string_view text) {
  for (std::size_t i = 0; i < OUTCOME_TEXTS.size(); ++i) {
    if (OUTCOME_TEXTS[i] == text) {
      return static_cast<Outcome>(i);
    }
  }
  return std::nullopt;
}

std::optional<EventKind> event_kind_from_text(std::string_view text) {
  for (std::size_t i = 0; i < EVENT_KIND_TEXTS.size(); ++i) {
    if (EVENT_KIND_TEXTS[i] == text) {
      return static_cast<EventKind>(i);
    }
  }
  return std::nullopt;
}

Trial new_trial(std::uint16_t number) {
  Trial t;
  t.trial = number;
  t.outcome = Outcome::Inconclusive;
  t.reason = std::string(REASON_INCOMPLETE);
  return t;
}

Report new_report(const Case& c, std::string_view origin, std::string_view target,
                  std::optional<std::string> previous_target) {
  Report r;
  r.version = 1;
  r.cli = std::string(CLI_VERSION);
  r.origin = std::string(origin);
  r.target = std::string(target);
  r.previous_target = std::move(previous_target);
  r.case_ = c;
  r.unrun = c.trials;
  r.outcome = Outcome::Inconclusive;
  return r;
}

Outcome report_outcome(std::uint16_t failed, std::uint16_t invalid, std::uint16_t unrun) {
  if (invalid > 0 || unrun > 0) {
    return Outcome::Inconclusive;
  }
  return failed > 0 ? Outcome::Fail : Outcome::Pass;
}

void record_trial(Report& report, Trial trial) {
  switch (trial.outcome) {
    case Outcome::Pass:
      ++report.passed;
      break;
    case Outcome::Fail:
      ++report.failed;
      break;
    case Outcome::Inconclusive:
      ++report.invalid;
      break;
  }
  // Producers never record more than case.trials trials, so unrun does not wrap.
  --report.unrun;
  report.outcome = report_outcome(report.failed, report.invalid, report.unrun);
  report.trials.push_back(std::move(trial));
}

}  // namespace tavrik::model
