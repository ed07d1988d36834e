#pragma once
// Saved run reports for tests, built as records and written as JSON text independently of the
// tool's own writer, so that tests can hand-craft (and forge) the files a user might load.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"

namespace tavrik::testing {

// The example case (30000 ms outage, 10000 ms deadline) with the given trial count.
model::Case example_case(std::uint16_t trials = 1);

// Trial n with the example's measured outage, an 8 ms marker confirmation and these events,
// evaluated against the example case.
model::Trial evaluated_trial(std::uint16_t n, std::vector<model::Event> events);

// Evidence that evaluates to the named verdict under the example case; numbered n.
model::Trial passing_trial(std::uint16_t n, std::uint32_t first_fresh_ms = 3200);
model::Trial timeout_trial(std::uint16_t n);
model::Trial reboot_trial(std::uint16_t n);

// A complete report of these trials with consistent counters and verdict.
model::Report complete_report(std::vector<model::Trial> trials,
                              std::string_view origin = "hardware",
                              std::string_view target = "target-a1");

// Three consistent trials: pass at 3200, timeout, pass at 4100.
model::Report mixed_report();
// 100 passing trials of 256 events each: the largest run a report holds.
model::Report maximum_report();

// A 4-trial run the bench cut short, as saved: a pass at 3200 ms, a timeout, a tester time-out
// with one event (the bench failure), one trial never run.
model::Report cut_short_run(std::string_view target = "target-a1",
                            std::optional<std::string> previous_target = std::nullopt);

// What a report that does not hold up is refused with (by `compare`, `junit` and `view`).
inline const std::string TIMELINE = "Invalid trial timeline";
inline const std::string VERDICT = "Trial verdict does not match the evidence";
inline const std::string TOTALS = "Report totals do not match its trials";
inline const std::string INCOMPLETE = "Cannot compare an incomplete run";

// The report as a JSON object, members in declared order; change it freely, then dump it.
nlohmann::ordered_json report_json(const model::Report& report);
// Indented two spaces, no final LF.
std::string report_text(const model::Report& report);

}  // namespace tavrik::testing
