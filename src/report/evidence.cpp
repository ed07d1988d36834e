#include "report/evidence.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/evaluate.hpp"
#include "model/text.hpp"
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

// What the exports show as measured must be what the evidence gives. A trial the engine never
// evaluated (a bench failure, "incomplete") has no first fresh reading; a restart may come from
// either path (the engine's identity check: none; the evaluation's reboot event: the one its
// events give), so its stored reading must be absent or the events' one.
bool stored_measures_follow(const model::Trial& trial) {
  if (!trial.first_fresh_sample_ms) {
    return true;
  }
  return trial.reason == model::REASON_TARGET_REBOOT &&
         trial.first_fresh_sample_ms == model::first_fresh_reading(trial);
}

// A reason as a hint shows it: a code as it is, anything else quoted, so that no text of the
// report can pass for the hint's own words.
std::string reason_text(std::string_view reason) {
  constexpr std::size_t CODE_LIMIT = 64;
  const bool code = !reason.empty() && reason.size() <= CODE_LIMIT &&
                    std::all_of(reason.begin(), reason.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                    });
  return code ? std::string(reason) : model::debug_quoted(reason);
}

std::string reading_text(std::optional<std::uint32_t> ms) {
  return ms ? std::to_string(*ms) + " ms" : std::string("none");
}

std::string trial_name(const model::Trial& trial) { return "trial " + std::to_string(trial.trial); }

// "pass (fresh_sample)", with ", first fresh reading 3200 ms" (or "none") when asked.
std::string verdict_text(const model::Trial& trial, bool with_first_fresh) {
  std::string text =
      std::string(model::outcome_text(trial.outcome)) + " (" + reason_text(trial.reason);
  if (with_first_fresh) {
    text += ", first fresh reading " + reading_text(trial.first_fresh_sample_ms);
  }
  return text + ")";
}

// Empty when the stored verdict follows from the evidence; else how the two differ.
std::string verdict_difference(const model::Trial& stored, const model::Case& c,
                               Completeness completeness) {
  model::Trial copy = stored;
  model::evaluate_trial(copy, c);
  const bool same = copy.outcome == stored.outcome && copy.reason == stored.reason &&
                    copy.first_fresh_sample_ms == stored.first_fresh_sample_ms;
  if (same && completeness == Completeness::Complete &&
      copy.outcome == model::Outcome::Inconclusive) {
    // Stored and re-judged agree; what is refused is the verdict itself.
    return trial_name(stored) + " is " + verdict_text(stored, false) +
           ", and a complete run has every trial passed or failed";
  }
  if (same) {
    return {};
  }
  // The first fresh reading is shown when it is the only difference.
  const bool same_words = copy.outcome == stored.outcome && copy.reason == stored.reason;
  return trial_name(stored) + " says " + verdict_text(stored, same_words) + ", its events give " +
         verdict_text(copy, same_words);
}

// Empty when a trial that stands as stored shows nothing its evidence does not give; else what.
std::string stored_fault(const model::Trial& trial) {
  if (stored_measures_follow(trial)) {
    return {};
  }
  const std::string says = trial_name(trial) + " says " + verdict_text(trial, true);
  if (trial.reason == model::REASON_TARGET_REBOOT) {
    const std::optional<std::uint32_t> events = model::first_fresh_reading(trial);
    return says + "; a restart has none" +
           (events ? " or its events' first, " + reading_text(events) : std::string());
  }
  return says + ", a reading only a judged trial has";
}

// Empty when the trial holds up; else how it does not.
std::string trial_fault(const model::Trial& trial, const model::Case& c,
                        Completeness completeness) {
  if (!accepted_as_stored(trial, completeness)) {
    return verdict_difference(trial, c, completeness);
  }
  // compare takes a restart as stored; the exports check what they would show of it.
  return completeness == Completeness::Complete ? std::string() : stored_fault(trial);
}

// Empty when the trial's timeline holds; else the first thing in it that does not.
std::string timeline_fault(const model::Trial& trial, std::size_t position,
                           std::uint32_t deadline_ms) {
  if (trial.trial != position) {
    return "the trial at position " + std::to_string(position) + " is numbered " +
           std::to_string(trial.trial);
  }
  const std::string name = trial_name(trial);
  if (trial.events.size() > model::MAX_TRIAL_EVENTS) {
    return name + " holds " + std::to_string(trial.events.size()) + " events, over " +
           std::to_string(model::MAX_TRIAL_EVENTS);
  }
  std::uint32_t previous = 0;
  for (const model::Event& event : trial.events) {
    if (event.at_ms > deadline_ms) {
      return name + " has an event at " + std::to_string(event.at_ms) + " ms, after the " +
             std::to_string(deadline_ms) + " ms deadline";
    }
    if (event.at_ms < previous) {
      return name + " has an event at " + std::to_string(event.at_ms) + " ms after one at " +
             std::to_string(previous) + " ms";
    }
    previous = event.at_ms;
  }
  return {};
}

std::string counts_text(std::uint16_t passed, std::uint16_t failed, std::uint16_t invalid,
                        std::uint16_t unrun) {
  return model::dot_joined({std::to_string(passed) + " passed", std::to_string(failed) + " failed",
                            std::to_string(invalid) + " invalid",
                            std::to_string(unrun) + " unrun"});
}

}  // namespace

bool valid_timeline(const model::Trial& trial, std::size_t position, std::uint32_t deadline_ms) {
  return timeline_fault(trial, position, deadline_ms).empty();
}

Result<EvidenceTally, model::Error> check_evidence(const model::Report& report,
                                                   Completeness completeness) {
  const model::Case& c = report.case_;
  const std::size_t n = c.trials;
  if (completeness == Completeness::Complete &&
      (report.trials.size() != n || report.invalid != 0 || report.unrun != 0)) {
    return model::with_hint(INCOMPLETE_MESSAGE, std::to_string(report.trials.size()) + " of " +
                                                    std::to_string(n) + " trials recorded, " +
                                                    std::to_string(report.invalid) + " invalid, " +
                                                    std::to_string(report.unrun) + " unrun");
  }
  EvidenceTally tally;
  for (std::size_t i = 0; i < report.trials.size(); ++i) {
    const model::Trial& trial = report.trials[i];
    if (std::string fault = timeline_fault(trial, i + 1, c.deadline_ms); !fault.empty()) {
      return model::with_hint(TIMELINE_MESSAGE, std::move(fault));
    }
    if (std::string fault = trial_fault(trial, c, completeness); !fault.empty()) {
      return model::with_hint(VERDICT_MESSAGE, std::move(fault));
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
    return model::with_hint(TOTALS_MESSAGE, std::to_string(report.trials.size()) +
                                                " trials recorded for a case of " +
                                                std::to_string(n));
  }
  tally.unrun = static_cast<std::uint16_t>(n - report.trials.size());
  const model::Outcome outcome = model::report_outcome(tally.failed, tally.invalid, tally.unrun);
  const std::string stored =
      counts_text(report.passed, report.failed, report.invalid, report.unrun);
  const std::string recounted = counts_text(tally.passed, tally.failed, tally.invalid, tally.unrun);
  if (stored != recounted) {
    return model::with_hint(TOTALS_MESSAGE, "it says " + stored + ", its trials give " + recounted);
  }
  if (report.outcome != outcome) {
    return model::with_hint(TOTALS_MESSAGE,
                            "it says " + std::string(model::outcome_text(report.outcome)) +
                                ", its trials give " + std::string(model::outcome_text(outcome)));
  }
  return tally;
}

model::Error in_file(model::Error error, std::string_view file) {
  if (!error.hint.empty()) {
    error.hint = std::string(file) + ": " + error.hint;
  }
  return error;
}

Result<model::Report, model::Error> load_recorded_report(const std::string& path) {
  TAVRIK_TRY(auto report, load_report(path));
  if (auto held = check_evidence(report, Completeness::AsRecorded); !held) {
    return Unexpected{in_file(std::move(held).error(), model::message_text(path, false))};
  }
  return report;
}

}  // namespace tavrik::report
