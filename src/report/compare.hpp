#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/error.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace tavrik::report {

struct RunSummary {
  std::string target;
  model::Outcome outcome = model::Outcome::Fail;  // pass or fail, never inconclusive
  std::uint16_t passed = 0;
  std::uint16_t failed = 0;
  std::optional<std::uint32_t> slowest_pass_ms;

  friend bool operator==(const RunSummary&, const RunSummary&) = default;
};

// Re-judges every trial and recounts the totals; refuses a report that does not hold up, with
// the hint of check_evidence.
Result<RunSummary, model::Error> summarize_for_compare(const model::Report& report);

// Two runs of the same experiment, each summarised from its re-judged evidence.
struct Comparison {
  model::Case case_;   // AFTER's (the same as BEFORE's)
  std::string origin;  // likewise
  std::string cli;     // likewise
  RunSummary before;
  RunSummary after;
};

// Refuses two reports unless they describe the same experiment (case, origin and CLI version)
// and each one holds up under summarize_for_compare; BEFORE is checked first. The hints name
// the reports as given: the first field that differs ("trials: 3 in run.json, 1 in d.json"), or
// the report that does not hold up in front of its evidence hint.
Result<Comparison, model::Error> compare_runs(const model::Report& before,
                                              const model::Report& after,
                                              std::string_view before_name = "BEFORE",
                                              std::string_view after_name = "AFTER");

// The first field that differs between two reports' experiments, in the order compared: the
// case's version, outage_ms, deadline_ms, trials, experiment, receiver and freshness, then the
// origin and the cli; each value as a message shows it (texts quoted). Nothing when the same.
struct Difference {
  std::string_view field;
  std::string before;
  std::string after;
};
std::optional<Difference> first_difference(const model::Report& before, const model::Report& after);

// "{origin} · {outage_ms} ms outage · {deadline_ms} ms deadline", then the "Before" and
// "After " lines, every line ending in LF.
std::string comparison_text(const Comparison& comparison);

// The comparison document, compact, keys in byte order, with a final LF.
std::string comparison_json(const Comparison& comparison);

}  // namespace tavrik::report
