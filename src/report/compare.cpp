#include "report/compare.hpp"

#include <nlohmann/json.hpp>

#include "model/case_json.hpp"
#include "model/text.hpp"
#include "report/evidence.hpp"
#include "report/summary.hpp"

namespace tavrik::report {

namespace {

constexpr const char* SAME_EXPERIMENT_MESSAGE =
    "Use identical cases, origins and CLI versions for comparison";

bool same_experiment(const model::Report& a, const model::Report& b) {
  return a.case_ == b.case_ && a.origin == b.origin && a.cli == b.cli;
}

std::string summary_line(std::string_view label, const RunSummary& s) {
  const std::string named = std::string(label) + "  " + model::quoted_text(s.target);
  const std::string passed = std::to_string(s.passed) + " passed";
  const std::string failed = std::to_string(s.failed) + " failed";
  std::string line =
      s.slowest_pass_ms
          ? model::dot_joined({named, passed, failed,
                               "slowest pass " + std::to_string(*s.slowest_pass_ms) + " ms"})
          : model::dot_joined({named, passed, failed});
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

Result<RunSummary, model::Error> summarize_for_compare(const model::Report& report) {
  TAVRIK_TRY(auto tally, check_evidence(report, Completeness::Complete));
  const model::Outcome outcome = tally.failed != 0 ? model::Outcome::Fail : model::Outcome::Pass;
  return RunSummary{report.target, outcome, tally.passed, tally.failed, tally.slowest_pass_ms};
}

std::optional<Difference> first_difference(const model::Report& before,
                                           const model::Report& after) {
  const model::Case& x = before.case_;
  const model::Case& y = after.case_;
  const auto number = [](std::uint32_t value) { return std::to_string(value); };
  const Difference fields[] = {
      {"version", number(x.version), number(y.version)},
      {"outage_ms", number(x.outage_ms), number(y.outage_ms)},
      {"deadline_ms", number(x.deadline_ms), number(y.deadline_ms)},
      {"trials", number(x.trials), number(y.trials)},
      {"experiment", model::quoted_text(x.experiment), model::quoted_text(y.experiment)},
      {"receiver", model::quoted_text(x.receiver), model::quoted_text(y.receiver)},
      {"freshness", model::quoted_text(x.freshness), model::quoted_text(y.freshness)},
      {"origin", model::quoted_text(before.origin), model::quoted_text(after.origin)},
      {"cli", model::quoted_text(before.cli), model::quoted_text(after.cli)}};
  for (const Difference& field : fields) {
    if (field.before != field.after) {
      return field;
    }
  }
  return std::nullopt;
}

Result<Comparison, model::Error> compare_runs(const model::Report& before,
                                              const model::Report& after,
                                              std::string_view before_name,
                                              std::string_view after_name) {
  if (!same_experiment(before, after)) {
    const auto d = first_difference(before, after);
    return model::with_hint(SAME_EXPERIMENT_MESSAGE, d ? std::string(d->field) + ": " + d->before +
                                                             " in " + std::string(before_name) +
                                                             ", " + d->after + " in " +
                                                             std::string(after_name)
                                                       : std::string());
  }
  auto old_summary = summarize_for_compare(before);
  if (!old_summary) {
    return Unexpected{in_file(std::move(old_summary).error(), before_name)};
  }
  auto new_summary = summarize_for_compare(after);
  if (!new_summary) {
    return Unexpected{in_file(std::move(new_summary).error(), after_name)};
  }
  return Comparison{after.case_, after.origin, after.cli, std::move(old_summary).value(),
                    std::move(new_summary).value()};
}

std::string comparison_json(const Comparison& comparison) {
  nlohmann::json doc = nlohmann::json::object();
  doc["after"] = summary_json(comparison.after);
  doc["before"] = summary_json(comparison.before);
  doc["case"] = model::case_to_json(comparison.case_);
  doc["cli"] = comparison.cli;
  doc["origin"] = comparison.origin;
  doc["outcome"] = std::string(model::outcome_text(comparison.after.outcome));
  doc["version"] = 1;
  // The loaded texts are valid UTF-8 (the reader refuses anything else); replacing keeps an
  // impossible invalid byte from ever ending the process.
  std::string out = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += '\n';
  return out;
}

std::string comparison_text(const Comparison& comparison) {
  std::string out = model::dot_joined({comparison.origin, case_timing_text(comparison.case_)});
  out += '\n';
  out += summary_line("Before", comparison.before);
  out += summary_line("After ", comparison.after);
  return out;
}

}  // namespace tavrik::report
