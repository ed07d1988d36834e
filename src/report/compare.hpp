#pragma once

#include <optional>
#include <string>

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

// Re-judges every trial and recounts the totals; refuses a report that does not hold up.
Result<RunSummary> summarize_for_compare(const model::Report& report);

// Two runs of the same experiment, each summarised from its re-judged evidence.
struct Comparison {
  model::Case case_;   // AFTER's (the same as BEFORE's)
  std::string origin;  // likewise
  std::string cli;     // likewise
  RunSummary before;
  RunSummary after;
};

// Refuses two reports unless they describe the same experiment (case, origin and CLI version)
// and each one holds up under summarize_for_compare; BEFORE is checked first.
Result<Comparison> compare_runs(const model::Report& before, const model::Report& after);

// "{origin} · {outage_ms} ms outage · {deadline_ms} ms deadline", then the "Before" and
// "After " lines, every line ending in LF.
std::string comparison_text(const Comparison& comparison);

// The comparison document, compact, keys in byte order, with a final LF.
std::string comparison_json(const Comparison& comparison);

}  // namespace tavrik::report
