#include "report/evidence.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "model/evaluate.hpp"
#include "report/storage.hpp"

namespace tavrik::report {

namespace {

constexpr const char* INCOMPLETE_MESSAGE = "Cannot compare an incomplete run";
constexpr const char* TIMELINE_MESSAGE = "Invalid trial timeline";
constexpr const char* VERDICT_MESSAGE = "Trial verdict does not match the evidence";
constexpr const char* TOTALS_MESSAGE = "Report totals do not match its trials";

// The reasons only evaluate_trial gives. "target_reboot" is not among them: the run engine gives
// it too, and a restart noticed while the boards were being set up leaves trial 1 inconclusive
// with that code.
constexpr std::array<std::string_view, 4> EVALUATION_ONLY_REASONS = {
    model::REASON_FRESH_SAMPLE, model::REASON_FRESH_SAMPLE_TIMEOUT,
    model::REASON_MARKER_NOT_CONFIRMED, model::REASON_OUTAGE_TIMING};

// A restart verdict is also given by the run engine without evaluation, and a bench failure is
// never evaluated at all: both stand as stored.
bool accepted_as_stored(const model::Trial& trial, Completeness completeness) {
  if (trial.outcome == model::Outcome::Fail && trial.reason == model::REASON_TARGET_REBOOT) {
    return true;
  }
  return completeness == Completeness::AsRecorded &&
         trial.outcome == model::Outcome::Inconclusive &&
         std::find(EVALUATION_ONLY_REASONS.begin(), EVALUATION_ONLY_REASONS.end(), trial.reason) ==
             EVALUATION_ONLY_REASONS.end();
}

// The first fresh reading the events give, as the evaluation takes it.
std::optional<std::uint32_t> first_fresh_of_events(const model::Trial& trial) {
  for (const model::Event& event : trial.events) {
    if (event.kind == model::EventKind::Fresh) {
      return event.at_ms;
    }
  }
  return std::nullopt;
}

// What the exports show as measured must be what the evidence gives. A trial the engine never
// evaluated (a bench failure, "incomplete") has no first fresh reading; a restart may come from
// either path (the engine's identity check: none; the evaluation's reboot event: the one its
// events give), so its stored reading must be absent or the events' one.
bool stored_measures_follow(const model::Trial& trial) {
  if (!trial.first_fresh_sample_ms) {
    return true;
  }
  return trial.reason == model::REASON_TARGET_REBOOT &&
         trial.first_fresh_sample_ms == first_fresh_of_events(trial);
}

bool verdict_follows(const model::Trial& stored, const model::Case& c, Completeness completeness) {
  model::Trial copy = stored;
  model::evaluate_trial(copy, c);
  if (completeness == Completeness::Complete && copy.outcome == model::Outcome::Inconclusive) {
    return false;
  }
  return copy.outcome == stored.outcome && copy.reason == stored.reason &&
         copy.first_fresh_sample_ms == stored.first_fresh_sample_ms;
}

bool trial_holds_up(const model::Trial& trial, const model::Case& c, Completeness completeness) {
  if (!accepted_as_stored(trial, completeness)) {
    return verdict_follows(trial, c, completeness);
  }
  // compare takes a restart as stored; the exports check what they would show of it.
  return completeness == Completeness::Complete || stored_measures_follow(trial);
}

}  // namespace

bool valid_timeline(const model::Trial& trial, std::size_t position, std::uint32_t deadline_ms) {
  if (trial.trial != position || trial.events.size() > model::MAX_TRIAL_EVENTS) {
    return false;
  }
  std::uint32_t previous = 0;
  for (const model::Event& event : trial.events) {
    if (event.at_ms > deadline_ms || event.at_ms < previous) {
      return false;
    }
    previous = event.at_ms;
  }
  return true;
}

Result<EvidenceTally> check_evidence(const model::Report& report, Completeness completeness) {
  const model::Case& c = report.case_;
  const std::size_t n = c.trials;
  if (completeness == Completeness::Complete &&
      (report.trials.size() != n || report.invalid != 0 || report.unrun != 0)) {
    return Failure{INCOMPLETE_MESSAGE};
  }
  EvidenceTally tally;
  for (std::size_t i = 0; i < report.trials.size(); ++i) {
    const model::Trial& trial = report.trials[i];
    if (!valid_timeline(trial, i + 1, c.deadline_ms)) {
      return Failure{TIMELINE_MESSAGE};
    }
    if (!trial_holds_up(trial, c, completeness)) {
      return Failure{VERDICT_MESSAGE};
    }
    switch (trial.outcome) {
      case model::Outcome::Pass:
        ++tally.passed;
        // A pass always carries its first fresh reading; the re-judging made sure of that.
        if (trial.first_fresh_sample_ms &&
            (!tally.slowest_pass_ms || *trial.first_fresh_sample_ms >= *tally.slowest_pass_ms)) {
          tally.slowest_pass_ms = trial.first_fresh_sample_ms;
        }
        break;
      case model::Outcome::Fail:
        ++tally.failed;
        break;
      case model::Outcome::Inconclusive:
        ++tally.invalid;
        break;
    }
  }
  // More trials than the case holds cannot be counted as unrun: the totals cannot match.
  if (report.trials.size() > n) {
    return Failure{TOTALS_MESSAGE};
  }
  tally.unrun = static_cast<std::uint16_t>(n - report.trials.size());
  const model::Outcome outcome = model::report_outcome(tally.failed, tally.invalid, tally.unrun);
  if (report.passed != tally.passed || report.failed != tally.failed ||
      report.invalid != tally.invalid || report.unrun != tally.unrun || report.outcome != outcome) {
    return Failure{TOTALS_MESSAGE};
  }
  return tally;
}

Result<model::Report> load_recorded_report(const std::string& path) {
  TAVRIK_TRY(auto report, load_report(path));
  TAVRIK_TRY(std::ignore, check_evidence(report, Completeness::AsRecorded));
  return report;
}

}  // namespace tavrik::report
