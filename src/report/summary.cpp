/*
 * Turns one report into the plain-text summary and supplies single lines of it to other callers.
 * summary_text writes the header, the trials in stored order with their events, and the totals,
 * using the helpers here for the timing, trial, event and totals lines. Only summary_text and
 * append_event_line end their lines with LF; the other helpers leave that to the caller.
 */
#include "report/summary.hpp"

#include "model/text.hpp"

namespace tavrik::report {

std::string trial_label(std::uint32_t number) { return "Trial " + model::zero_padded(number, 2); }

std::string trial_line(const model::Trial& trial) {
  std::string line = trial_label(trial.trial);
  line += "  ";
  line += model::outcome_name(trial.outcome);
  line += "  ";
  line += trial.reason;
  return line;
}

void append_event_line(std::string& out, const model::Event& event) {
  out += "  +";
  out += model::right_aligned(event.at_ms, 6);
  out += " ms  ";
  out += model::event_kind_label(event.kind);
  out += '\n';
}

std::string case_timing_text(const model::Case& c) {
  return model::dot_joined(
      {std::to_string(c.outage_ms) + " ms outage", std::to_string(c.deadline_ms) + " ms deadline"});
}

std::string summary_text(const model::Report& report) {
  std::string out;
  out += "tavrik  /  ";
  out += report.origin;
  out += "  /  ";
  out += report.target;
  out += '\n';
  out += case_timing_text(report.case_);
  out += '\n';
  if (report.previous_target) {
    out += "Previous build: ";
    out += model::quoted_text(*report.previous_target);
    out += '\n';
  }
  for (const model::Trial& trial : report.trials) {
    // The empty line comes before each trial, not after it, so a report without trials still has
    // exactly one empty line between its header and its totals.
    out += '\n';
    out += trial_line(trial);
    out += '\n';
    for (const model::Event& event : trial.events) {
      append_event_line(out, event);
    }
  }
  out += '\n';
  out += totals_text(report);
  out += '\n';
  return out;
}

std::string totals_text(const model::Report& report) {
  return model::dot_joined(
      {std::to_string(report.passed) + " passed", std::to_string(report.failed) + " failed",
       std::to_string(report.invalid) + " invalid", std::to_string(report.unrun) + " unrun"});
}

}  // namespace tavrik::report
