#include "report/compare.hpp"

#include <iostream>
#include <nlohmann/json.hpp>

#include "model/case_json.hpp"
#include "model/evaluate.hpp"
#include "report/storage.hpp"
#include "report/summary.hpp"

namespace tavrik::report {

namespace {

constexpr const char* SAME_EXPERIMENT_MESSAGE =
    "Use identical cases, origins and CLI versions for comparison";
constexpr const char* INCOMPLETE_MESSAGE = "Cannot compare an incomplete run";
constexpr const char* TIMELINE_MESSAGE = "Invalid trial timeline";
constexpr const char* VERDICT_MESSAGE = "Trial verdict does not match the evidence";
constexpr const char* TOTALS_MESSAGE = "Report totals do not match its trials";

constexpr std::string_view MIDDLE_DOT = "\u00b7";

bool same_experiment(const model::Report& a, const model::Report& b) {
  const model::Case& x = a.case_;
  const model::Case& y = b.case_;
  return x.version == y.version && x.outage_ms == y.outage_ms && x.deadline_ms == y.deadline_ms &&
         x.trials == y.trials && x.experiment == y.experiment && x.receiver == y.receiver &&
         x.freshness == y.freshness && a.origin == b.origin && a.cli == b.cli;
}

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

// A restart verdict is also given by the run engine without evaluation, so it stands as stored.
bool accepted_as_stored(const model::Trial& trial) {
  return trial.outcome == model::Outcome::Fail && trial.reason == model::REASON_TARGET_REBOOT;
}

bool verdict_follows(const model::Trial& stored, const model::Case& c) {
  model::Trial copy = stored;
  model::evaluate_trial(copy, c);
  return copy.outcome != model::Outcome::Inconclusive && copy.outcome == stored.outcome &&
         copy.reason == stored.reason && copy.first_fresh_sample_ms == stored.first_fresh_sample_ms;
}

std::string summary_line(std::string_view label, const RunSummary& s) {
  std::string line(label);
  line += "  ";
  line += quoted_text(s.target);
  for (const auto& [count, word] :
       {std::pair{s.passed, " passed"}, std::pair{s.failed, " failed"}}) {
    line += ' ';
    line += MIDDLE_DOT;
    line += ' ';
    line += std::to_string(count);
    line += word;
  }
  if (s.slowest_pass_ms) {
    line += ' ';
    line += MIDDLE_DOT;
    line += " slowest pass ";
    line += std::to_string(*s.slowest_pass_ms);
    line += " ms";
  }
  line += '\n';
  return line;
}

nlohmann::json summary_json(const RunSummary& s) {
  nlohmann::json j = nlohmann::json::object();
  j["failed"] = s.failed;
  j["outcome"] = std::string(model::outcome_text(s.outcome));
  j["passed"] = s.passed;
  j["slowest_pass_ms"] = s.slowest_pass_ms ? nlohmann::json(*s.slowest_pass_ms) : nullptr;
  j["target"] = s.target;
  return j;
}

}  // namespace

Result<RunSummary> summarize_for_compare(const model::Report& report) {
  const model::Case& c = report.case_;
  const std::uint16_t n = c.trials;
  if (report.trials.size() != n || report.invalid != 0 || report.unrun != 0) {
    return Failure{INCOMPLETE_MESSAGE};
  }
  std::uint16_t passed = 0;
  std::optional<std::uint32_t> slowest;
  for (std::size_t i = 0; i < report.trials.size(); ++i) {
    const model::Trial& trial = report.trials[i];
    if (!valid_timeline(trial, i + 1, c.deadline_ms)) {
      return Failure{TIMELINE_MESSAGE};
    }
    if (accepted_as_stored(trial)) {
      continue;
    }
    if (!verdict_follows(trial, c)) {
      return Failure{VERDICT_MESSAGE};
    }
    if (trial.outcome == model::Outcome::Pass) {
      ++passed;
      // A pass always carries its first fresh reading; the check above made sure of that.
      if (trial.first_fresh_sample_ms && (!slowest || *trial.first_fresh_sample_ms >= *slowest)) {
        slowest = trial.first_fresh_sample_ms;
      }
    }
  }
  const auto failed = static_cast<std::uint16_t>(n - passed);
  const model::Outcome outcome = failed != 0 ? model::Outcome::Fail : model::Outcome::Pass;
  if (report.passed != passed || report.failed != failed || report.outcome != outcome) {
    return Failure{TOTALS_MESSAGE};
  }
  return RunSummary{report.target, outcome, passed, failed, slowest};
}

model::CommandResult compare_reports(const std::string& before, const std::string& after,
                                     bool json) {
  auto old_report = load_report(before);
  if (!old_report) {
    return Failure{std::move(old_report).error()};
  }
  auto new_report = load_report(after);
  if (!new_report) {
    return Failure{std::move(new_report).error()};
  }
  if (!same_experiment(old_report.value(), new_report.value())) {
    return Failure{SAME_EXPERIMENT_MESSAGE};
  }
  auto old_summary = summarize_for_compare(old_report.value());
  if (!old_summary) {
    return Failure{std::move(old_summary).error()};
  }
  auto new_summary = summarize_for_compare(new_report.value());
  if (!new_summary) {
    return Failure{std::move(new_summary).error()};
  }

  const model::Report& r = new_report.value();
  std::string out;
  if (json) {
    nlohmann::json doc = nlohmann::json::object();
    doc["after"] = summary_json(new_summary.value());
    doc["before"] = summary_json(old_summary.value());
    doc["case"] = model::case_to_json(r.case_);
    doc["cli"] = r.cli;
    doc["origin"] = r.origin;
    doc["outcome"] = std::string(model::outcome_text(new_summary->outcome));
    doc["version"] = 1;
    // The loaded texts are valid UTF-8 (the reader refuses anything else); replacing keeps an
    // impossible invalid byte from ever ending the process.
    out = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
  } else {
    out = r.origin;
    out += ' ';
    out += MIDDLE_DOT;
    out += ' ';
    out += case_timing_text(r.case_);
    out += '\n';
    out += summary_line("Before", old_summary.value());
    out += summary_line("After ", new_summary.value());
  }
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  std::cout.flush();
  return model::exit_code(new_summary->outcome);
}

}  // namespace tavrik::report
