#pragma once

#include <optional>
#include <string>

#include "model/command_result.hpp"
#include "model/records.hpp"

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

// `compare BEFORE AFTER`: prints the comparison and returns AFTER's exit code (0 or 1).
model::CommandResult compare_reports(const std::string& before, const std::string& after,
                                     bool json);

}  // namespace tavrik::report
