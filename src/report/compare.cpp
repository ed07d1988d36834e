#include "report/compare.hpp"

#include <iostream>
#include <nlohmann/json.hpp>

#include "model/case_json.hpp"
#include "report/evidence.hpp"
#include "report/storage.hpp"
#include "report/summary.hpp"

namespace tavrik::report {

namespace {

constexpr const char* SAME_EXPERIMENT_MESSAGE =
    "Use identical cases, origins and CLI versions for comparison";
constexpr std::string_view MIDDLE_DOT = "\u00b7";

bool same_experiment(const model::Report& a, const model::Report& b) {
  const model::Case& x = a.case_;
  const model::Case& y = b.case_;
  return x.version == y.version && x.outage_ms == y.outage_ms && x.deadline_ms == y.deadline_ms &&
         x.trials == y.trials && x.experiment == y.experiment && x.receiver == y.receiver &&
         x.freshness == y.freshness && a.origin == b.origin && a.cli == b.cli;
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
  auto tally = check_evidence(report, Completeness::Complete);
  if (!tally) {
    return Failure{std::move(tally).error()};
  }
  const model::Outcome outcome = tally->failed != 0 ? model::Outcome::Fail : model::Outcome::Pass;
  return RunSummary{report.target, outcome, tally->passed, tally->failed, tally->slowest_pass_ms};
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
